// A game service on the official Node admin SDK, against a server that speaks TLS
// (the admin SDK speaks its own credential only to a server it does not take for an
// emulator): with the credential of an administrator's account it reads, writes and
// listens everywhere; with a player's token through the same path it is only a
// player. Run by TlsSession.sh.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { deleteApp, initializeApp } from 'firebase-admin/app';
import { getDatabase } from 'firebase-admin/database';
import { caseOptions, rest, server, uniqueKey, withTimeout } from './support.mjs';
import { serviceCredential } from './service-credential.mjs';

const apps = [];

function serviceApp(email, password) {
    const app = initializeApp({ credential: serviceCredential({ server, email, password }), databaseURL: `${server.origin}?ns=quorvane` }, uniqueKey('service'));
    apps.push(app);
    return getDatabase(app);
}

let service;
let player;

function identity(method, body) {
    return withTimeout(fetch(new URL(`/v1/accounts:${method}?key=x`, server), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    }).then((response) => response.json()), method);
}

before(async () => {
    player = { email: `${uniqueKey('player')}@example.org`, password: 'field-day-42' };
    await identity('signUp', player);
    // What add-service makes: an account whose profile has type 1.
    const admin = await identity('signInWithPassword', { email: process.env.QUORVANE_SDK_ADMIN_EMAIL, password: process.env.QUORVANE_SDK_ADMIN_PASSWORD });
    const email = `${uniqueKey('captures')}@service.quorvane.local`;
    const signUp = await identity('signUp', { email, password: 'service-secret-42' });
    assert.equal((await rest(`users/${signUp.localId}`, { method: 'PUT', body: { name: 'captures', type: 1 }, token: admin.idToken })).status, 200);
    service = serviceApp(email, 'service-secret-42');
});

after(async () => {
    await Promise.all(apps.map((app) => deleteApp(app)));
});

describe('a game service on the admin SDK', caseOptions, () => {
    test('reads, writes and listens as an administrator', async () => {
        const path = `matches/${uniqueKey('match')}`;
        const heard = new Promise((resolve) => {
            const location = service.ref(`${path}/teamA/lives`);
            const listener = location.on('value', (snapshot) => {
                if (snapshot.val() === 4) {
                    location.off('value', listener);
                    resolve(snapshot.val());
                }
            });
        });
        await withTimeout(service.ref(path).set({ teamA: { lives: 5 }, statusCode: 1 }), 'the service\'s set');
        await withTimeout(service.ref(`${path}/teamA/lives`).transaction((lives) => (lives ?? 0) - 1), 'a transaction');
        assert.equal(await withTimeout(heard, 'the service\'s listener'), 4);
        assert.deepEqual((await withTimeout(service.ref(path).once('value'), 'a read')).val(), { teamA: { lives: 4 }, statusCode: 1 });
    });

    test('a player\'s token through the same path gets no administrator rights', async () => {
        const impostor = serviceApp(player.email, player.password);
        const path = `matches/${uniqueKey('match')}`;
        await assert.rejects(withTimeout(impostor.ref(`${path}/teamA/lives`).set(99), 'the impostor\'s set'), /permission/i);
        assert.equal((await withTimeout(service.ref(path).once('value'), 'a read')).val(), null);
    });
});
