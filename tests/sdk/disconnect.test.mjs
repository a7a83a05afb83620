// On-disconnect writes: registered by one app, run by the server when that app's
// connection ends, seen by another app.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { goOffline, onDisconnect, ref, serverTimestamp, set } from 'firebase/database';
import { adminClient, caseOptions, rest, uniqueKey, valueWhere, withTimeout } from './support.mjs';

let observer;
let token;

before(async () => {
    observer = await adminClient();
    token = await observer.idToken();
});

// Each case registers its on-disconnect writes under `path` and names the value the
// node must hold once they ran. Every case also sets `done` on disconnect, registered
// last, so that when `done` shows the earlier ones have run too.
const cases = [
    ['set', (at) => onDisconnect(at('state')).set('offline'), { state: 'offline', keep: 1 }],
    ['update of several paths', (at) => onDisconnect(at('')).update({ state: 'away', 'deep/x': 2, keep: null }),
        { state: 'away', deep: { x: 2 } }],
    ['remove', (at) => onDisconnect(at('keep')).remove(), { state: 'online' }],
    ['set then cancel', async (at) => {
        await onDisconnect(at('state')).set('offline');
        await onDisconnect(at('state')).cancel();
    }, { state: 'online', keep: 1 }],
    ['cancel of a parent drops the writes below it', async (at) => {
        await onDisconnect(at('state')).set('offline');
        await onDisconnect(at('')).cancel();
    }, { state: 'online', keep: 1 }],
    ['the server\'s time', (at) => onDisconnect(at('seen')).set(serverTimestamp()),
        (value) => typeof value.seen === 'number' && Math.abs(value.seen - Date.now()) < 60_000],
];

describe('on-disconnect writes run when the app goes away', caseOptions, () => {
    for (const [name, register, expected] of cases) {
        for (const ending of ['goOffline', 'deleteApp']) {
            test(`${name}, by ${ending}`, async () => {
                const path = `sdk/${uniqueKey('disconnect')}`;
                const leaving = await adminClient();
                const at = (below) => ref(leaving.db, below ? `${path}/${below}` : path);
                await withTimeout(set(at(''), { state: 'online', keep: 1 }), 'set');
                await withTimeout(register(at), 'the on-disconnect writes');
                await withTimeout(onDisconnect(ref(leaving.db, `${path}-done`)).set(true), 'the last on-disconnect write');
                if (ending === 'goOffline')
                    goOffline(leaving.db);
                else
                    await leaving.close({ signedIn: true });
                await valueWhere(ref(observer.db, `${path}-done`), (s) => s.val() === true, 'the last write');
                const value = (await rest(path, { token })).body;
                if (typeof expected === 'function')
                    assert.ok(expected(value), JSON.stringify(value));
                else
                    assert.deepEqual(value, expected);
            });
        }
    }
});
