// The players' web app in a real browser: the SDK bundled into a page of another
// origin than the server's, in headless Chromium, once over WebSocket, once with
// forceLongPolling, and once after its first WebSocket was refused (the SDK then
// starts with long polling and moves to a WebSocket).
import assert from 'node:assert/strict';
import { accessSync, constants } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { caseOptions, server, uniqueKey, withTimeout } from './support.mjs';

const here = new URL('.', import.meta.url).pathname;

function onPath(name) {
    for (const folder of (process.env.PATH ?? '').split(delimiter)) {
        const candidate = join(folder, name);
        try {
            accessSync(candidate, constants.X_OK);
            return candidate;
        } catch {
            // Not in this folder.
        }
    }
    throw new Error(`${name} is not on PATH: scripts/setup installs it`);
}

let browser;
let pages;
let pageOrigin;

before(async () => {
    const bundle = await build({
        entryPoints: [join(here, 'browser/page.mjs')], bundle: true, format: 'iife', platform: 'browser', write: false, logLevel: 'error',
    });
    const files = {
        '/': { type: 'text/html', body: await import('node:fs/promises').then((fs) => fs.readFile(join(here, 'browser/index.html'))) },
        '/page.js': { type: 'text/javascript', body: bundle.outputFiles[0].contents },
    };
    pages = createServer((request, response) => {
        const file = files[request.url];
        response.writeHead(file ? 200 : 404, { 'Content-Type': file?.type ?? 'text/plain' });
        response.end(file?.body ?? '');
    });
    await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
    pageOrigin = `http://127.0.0.1:${pages.address().port}`;
    browser = await chromium.launch({ executablePath: onPath('chromium'), args: ['--no-sandbox'] });
});

after(async () => {
    await browser?.close();
    pages?.close();
});

// One round of the app in a fresh browser profile; what the page returned and
// which transports it used.
async function playRound({ longPolling = false, refuseFirstSocket = false } = {}) {
    const context = await browser.newContext();
    const sockets = [];
    let polls = 0;
    if (refuseFirstSocket) {
        await context.routeWebSocket(/\/\.ws/, (socket) => {
            sockets.push(socket.url());
            if (sockets.length === 1)
                socket.close({ code: 1011, reason: 'refused by the test' });
            else
                socket.connectToServer();
        });
    }
    const page = await context.newPage();
    page.on('websocket', (socket) => {
        if (!refuseFirstSocket)
            sockets.push(socket.url());
    });
    page.on('request', (request) => {
        if (new URL(request.url()).pathname === '/.lp')
            polls += 1;
    });
    try {
        await page.goto(pageOrigin);
        const result = await withTimeout(page.evaluate((options) => window.playRound(options), {
            server: server.origin, email: `${uniqueKey('browser')}@example.org`, password: 'field-day-42', longPolling,
        }), 'the round in the browser', 60_000);
        return { ...result, sockets, polls };
    } finally {
        await context.close();
    }
}

const expected = { displayName: 'Browser Kim', heard: 'Browser Kim', window: [['c', 'b'], ['e', 'b']], wins: 3, motto: true };

describe('a players\' web app in a browser', caseOptions, () => {
    test('signs up, signs in, renames itself, sets, listens, queries and runs transactions over WebSocket', async () => {
        const round = await playRound();
        assert.deepEqual({ ...round, sockets: undefined, polls: undefined }, { ...expected, sockets: undefined, polls: undefined });
        assert.equal(round.polls, 0, 'a browser with a working WebSocket never polls');
        assert.ok(round.sockets.length >= 1);
    });

    test('does the same over long polling alone', async () => {
        const round = await playRound({ longPolling: true });
        assert.deepEqual({ ...round, sockets: undefined, polls: undefined }, { ...expected, sockets: undefined, polls: undefined });
        assert.deepEqual(round.sockets, [], 'forceLongPolling opens no WebSocket');
        assert.ok(round.polls > 0);
    });

    test('connects after a refused WebSocket: long polling first, then the upgrade to a WebSocket', async () => {
        const round = await playRound({ refuseFirstSocket: true });
        assert.deepEqual({ ...round, sockets: undefined, polls: undefined }, { ...expected, sockets: undefined, polls: undefined });
        assert.ok(round.polls > 0, 'the SDK fell back to long polling');
        assert.ok(round.sockets.slice(1).some((url) => new URL(url).searchParams.has('s')),
            `the long-polling session moved to a WebSocket: ${round.sockets.join(' ')}`);
    });
});
