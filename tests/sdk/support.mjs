// Start-up for the SDK suite: apps of the official JavaScript SDK pointed at the
// running quorvane-server named by QUORVANE_SDK_SERVER, signed in as its first-start
// administrator (QUORVANE_SDK_ADMIN_EMAIL, QUORVANE_SDK_ADMIN_PASSWORD) or as new
// player accounts, plus the console's side of the server: plain REST and its event
// streams. Every wait here has a time limit, so a server that never answers fails the
// case with what was awaited instead of hanging the run.
import { after } from 'node:test';
import { deleteApp, initializeApp } from 'firebase/app';
import {
    connectAuthEmulator, createUserWithEmailAndPassword, getAuth, signInWithEmailAndPassword, signOut,
} from 'firebase/auth';
import { connectDatabaseEmulator, getDatabase, onValue } from 'firebase/database';

const serverText = process.env.QUORVANE_SDK_SERVER;
if (!serverText)
    throw new Error('QUORVANE_SDK_SERVER is not set: run the suite through its ctest test (tests/sdk/SdkSuite.sh)');
export const server = new URL(serverText);
const adminEmail = process.env.QUORVANE_SDK_ADMIN_EMAIL;
const adminPassword = process.env.QUORVANE_SDK_ADMIN_PASSWORD;

// How long one awaited answer may take; a test as a whole gets more.
export const answerTimeout = 10_000;
export const caseOptions = { timeout: 60_000 };

const config = { apiKey: 'sdk-suite', projectId: 'quorvane' };
const openApps = [];
let appCount = 0;

const runId = `${process.pid.toString(36)}${Date.now().toString(36)}`;

// A key of its own for each use, so that the files running side by side on one
// server never meet in the tree.
export function uniqueKey(prefix) {
    appCount += 1;
    return `${prefix}-${runId}-${appCount}`;
}

export function withTimeout(promise, what, ms = answerTimeout) {
    let timer;
    const expired = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms: ${what}`)), ms);
    });
    return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

// One SDK app: its own auth and database, connected to the server.
export class Client {
    constructor(label) {
        appCount += 1;
        this.app = initializeApp(config, `${label}-${appCount}`);
        this.auth = getAuth(this.app);
        connectAuthEmulator(this.auth, server.origin, { disableWarnings: true });
        this.db = getDatabase(this.app);
        connectDatabaseEmulator(this.db, server.hostname, Number(server.port));
        this.closed = false;
        openApps.push(this);
    }

    get uid() {
        return this.auth.currentUser?.uid;
    }

    idToken() {
        return this.auth.currentUser.getIdToken();
    }

    // Deletes the app. The SDK keeps its hourly token refresh scheduled after
    // deleteApp, which would keep Node running; signing out first stops it, and
    // `signedIn` ends the connection with the account still signed in instead.
    async close({ signedIn = false } = {}) {
        if (this.closed)
            return;
        this.closed = true;
        if (!signedIn)
            await signOut(this.auth);
        await deleteApp(this.app);
        if (signedIn)
            this.auth.currentUser?._stopProactiveRefresh?.();
    }
}

export async function adminClient() {
    if (!adminEmail || !adminPassword)
        throw new Error('QUORVANE_SDK_ADMIN_EMAIL and QUORVANE_SDK_ADMIN_PASSWORD name the server\'s administrator');
    const client = new Client('admin');
    await withTimeout(signInWithEmailAndPassword(client.auth, adminEmail, adminPassword), 'the administrator\'s sign-in');
    return client;
}

// A new account made with the SDK's own sign-up.
export async function playerClient() {
    const client = new Client('player');
    client.email = `${uniqueKey('player')}@example.org`;
    client.password = 'field-day-42';
    await withTimeout(createUserWithEmailAndPassword(client.auth, client.email, client.password), 'a player\'s sign-up');
    return client;
}

after(async () => {
    await Promise.all(openApps.map((client) => client.close()));
});

// The first value of a location or query that `accept` takes; its snapshot.
export function valueWhere(query, accept, what) {
    let unsubscribe = () => {};
    const seen = new Promise((resolve, reject) => {
        unsubscribe = onValue(query, (snapshot) => {
            if (accept(snapshot))
                resolve(snapshot);
        }, reject);
    });
    return withTimeout(seen, what).finally(() => unsubscribe());
}

// The children's keys in the order the SDK shows them.
export function keysOf(snapshot) {
    const keys = [];
    snapshot.forEach((child) => {
        keys.push(child.key);
    });
    return keys;
}

// The error code the SDK gives a refused operation (PERMISSION_DENIED, ...).
export async function refusal(promise, what) {
    try {
        await withTimeout(promise, what);
    } catch (error) {
        if (error.message?.startsWith('no answer within'))
            throw error;
        // get() and transactions fail with the server's reason or status as their
        // message and no code.
        if (!error.code && /^permission[ _]denied$/i.test(error.message))
            return 'PERMISSION_DENIED';
        return error.code ?? error.message;
    }
    return 'accepted';
}

// The console's side: one REST call with an ID token.
export async function rest(path, { method = 'GET', body, token, query = {} } = {}) {
    const url = new URL(`/${path}.json`, server);
    if (token)
        url.searchParams.set('auth', token);
    for (const [name, value] of Object.entries(query))
        url.searchParams.set(name, value);
    const response = await withTimeout(fetch(url, {
        method,
        body: body === undefined ? undefined : JSON.stringify(body),
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    }), `${method} /${path}.json`);
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined };
}

// An event stream as the console reads it: events are queued as they arrive and
// taken in order with next().
export async function openEventStream(path, token, query = {}) {
    const url = new URL(`/${path}.json`, server);
    url.searchParams.set('auth', token);
    for (const [name, value] of Object.entries(query))
        url.searchParams.set(name, value);
    const abort = new AbortController();
    const response = await withTimeout(fetch(url, { headers: { Accept: 'text/event-stream' }, signal: abort.signal }),
        `the event stream of /${path}`);
    if (!response.headers.get('content-type')?.startsWith('text/event-stream'))
        throw new Error(`/${path} answered ${response.status} ${await response.text()}`);
    const queue = [];
    const waiting = [];
    const deliver = (event) => {
        if (waiting.length)
            waiting.shift()(event);
        else
            queue.push(event);
    };
    (async () => {
        const decoder = new TextDecoder();
        let buffer = '';
        try {
            for await (const chunk of response.body) {
                buffer += decoder.decode(chunk, { stream: true });
                let end;
                while ((end = buffer.indexOf('\n\n')) >= 0) {
                    const block = buffer.slice(0, end);
                    buffer = buffer.slice(end + 2);
                    const event = { event: 'message', data: '' };
                    for (const line of block.split('\n')) {
                        if (line.startsWith('event:'))
                            event.event = line.slice(6).trim();
                        else if (line.startsWith('data:'))
                            event.data += line.slice(5).trim();
                    }
                    event.data = event.data ? JSON.parse(event.data) : null;
                    if (event.event !== 'keep-alive')
                        deliver(event);
                }
            }
        } catch {
            // Aborted by close().
        }
        deliver({ event: 'closed', data: null });
    })();
    return {
        next(what = `the next event of /${path}`) {
            if (queue.length)
                return Promise.resolve(queue.shift());
            return withTimeout(new Promise((resolve) => waiting.push(resolve)), what);
        },
        close() {
            abort.abort();
        },
    };
}

// Applies a stream's put and patch events to a copy of the streamed value, as the
// console's client does.
export function applyStreamEvent(value, { event, data }) {
    if (event !== 'put' && event !== 'patch')
        throw new Error(`the stream sent ${event} ${JSON.stringify(data)}`);
    const parts = data.path.split('/').filter(Boolean);
    const setAt = (node, rest, child) => {
        if (!rest.length)
            return child;
        const copy = node && typeof node === 'object' ? { ...node } : {};
        const updated = setAt(copy[rest[0]], rest.slice(1), child);
        if (updated === null || updated === undefined)
            delete copy[rest[0]];
        else
            copy[rest[0]] = updated;
        return Object.keys(copy).length ? copy : null;
    };
    if (event === 'patch') {
        let result = value;
        for (const [key, child] of Object.entries(data.data))
            result = setAt(result, [...parts, ...key.split('/').filter(Boolean)], child);
        return result;
    }
    return setAt(value, parts, data.data);
}
