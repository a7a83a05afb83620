// What a player's account may do through the SDK: what the game needs goes
// through, what would let one player cheat or spy is refused with the SDK's
// PERMISSION_DENIED, and signing out takes the reads away again.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { signInWithEmailAndPassword, signOut } from 'firebase/auth';
import {
    get, goOffline, limitToLast, onDisconnect, onValue, orderByKey, push, query, ref, runTransaction, set, update,
} from 'firebase/database';
import {
    Client, adminClient, caseOptions, playerClient, refusal, rest, uniqueKey, valueWhere, withTimeout,
} from './support.mjs';

let admin;
let adminToken;
let kim;
let lee;
let match;

// The game keeps its times in whole seconds since 1970.
const nowSeconds = () => Math.floor(Date.now() / 1000);

// A player's profile and joining a match, as the players' app writes them.
async function join(player, team) {
    const at = (path) => ref(player.db, path);
    await withTimeout(set(at(`users/${player.uid}`), { name: player.email, type: 0, joinDate: nowSeconds() }), 'the profile');
    await withTimeout(update(ref(player.db), {
        [`matches/${match}/members/${player.uid}`]: { team, role: 0, deaths: 0, status: 0, lastUpdate: nowSeconds() },
        [`joinedMatches/${player.uid}/${match}`]: true,
    }), 'joining the match');
}

before(async () => {
    admin = await adminClient();
    adminToken = await admin.idToken();
    match = uniqueKey('match');
    await withTimeout(set(ref(admin.db, `matches/${match}`), { name: 'SDK Cup', statusCode: 1 }), 'the match');
    [kim, lee] = await Promise.all([playerClient(), playerClient()]);
    await join(kim, 1);
    await join(lee, 2);
});

describe('a player may play', caseOptions, () => {
    test('it moves, posts in its team\'s chat and reads what the game shows it', async () => {
        const member = `matches/${match}/members/${kim.uid}`;
        await withTimeout(update(ref(kim.db, member), { latitude: 14.5501, longitude: 121.0302, lastUpdate: nowSeconds() }),
            'moving');
        const message = push(ref(kim.db, `messages/${match}_A`), { name: 'Kim', userId: kim.uid, message: 'at the hill' });
        await withTimeout(message, 'the message');
        const reads = [`matches/${match}`, `messages/${match}_A`, `joinedMatches/${kim.uid}`, `users/${lee.uid}`];
        for (const path of reads)
            assert.ok((await withTimeout(get(ref(kim.db, path)), `reading ${path}`)).exists(), path);
        const stored = (await rest(member, { token: adminToken })).body;
        assert.equal(stored.latitude, 14.5501);
        assert.equal(stored.team, 1);
    });

    test('a message written leaf by leaf in one update is one new message', async () => {
        const key = push(ref(kim.db, `messages/${match}_A`)).key;
        const at = `messages/${match}_A/${key}`;
        await withTimeout(update(ref(kim.db), {
            [`${at}/name`]: 'Kim', [`${at}/userId`]: kim.uid, [`${at}/message`]: 'leaf by leaf',
        }), 'the message');
        assert.deepEqual((await rest(at, { token: adminToken })).body, { name: 'Kim', userId: kim.uid, message: 'leaf by leaf' });
        assert.equal(await refusal(set(ref(kim.db, `${at}/message`), 'edited'), 'editing it'), 'PERMISSION_DENIED');
    });

    test('leaving removes the member node and the entry together, once the match is over', async () => {
        const leaving = await playerClient();
        const leave = () => update(ref(leaving.db), {
            [`matches/${match}/members/${leaving.uid}`]: null,
            [`joinedMatches/${leaving.uid}/${match}`]: null,
        });
        await join(leaving, 2);
        // While the match runs a member stays (leaving and joining again would switch teams).
        assert.equal(await refusal(leave(), 'leaving a running match'), 'PERMISSION_DENIED');
        assert.equal((await rest(`matches/${match}/members/${leaving.uid}/team`, { token: adminToken })).body, 2);
        await withTimeout(set(ref(admin.db, `matches/${match}/statusCode`), 2), 'the match ends');
        try {
            await withTimeout(leave(), 'leaving');
        } finally {
            await withTimeout(set(ref(admin.db, `matches/${match}/statusCode`), 1), 'the match runs again');
        }
        assert.equal((await rest(`matches/${match}/members/${leaving.uid}`, { token: adminToken })).body, null);
        assert.equal((await rest(`joinedMatches/${leaving.uid}`, { token: adminToken })).body, null);
    });
});

describe('a player is refused what would let it cheat or spy', caseOptions, () => {
    const refused = [
        ['writing another player\'s member node', (p) => set(ref(p.db, `matches/${match}/members/${lee.uid}/latitude`), 1)],
        ['making itself an administrator', (p) => set(ref(p.db, `users/${p.uid}/type`), 1)],
        ['changing its own team', (p) => set(ref(p.db, `matches/${match}/members/${p.uid}/team`), 2)],
        ['giving itself a role', (p) => update(ref(p.db, `matches/${match}/members/${p.uid}`), { role: 2, latitude: 3 })],
        ['reading the other team\'s chat', (p) => get(ref(p.db, `messages/${match}_B`))],
        ['posting in the other team\'s chat', (p) => push(ref(p.db, `messages/${match}_B`), { userId: p.uid, message: 'hi' })],
        ['posting under another player\'s id', (p) => push(ref(p.db, `messages/${match}_A`), { userId: lee.uid, message: 'x' })],
        ['reading someone else\'s joinedMatches', (p) => get(ref(p.db, `joinedMatches/${lee.uid}`))],
        ['reading someone else\'s notifications', (p) => get(ref(p.db, `notifs/${match}/${lee.uid}`))],
        ['reading the whole tree', (p) => get(ref(p.db))],
        ['leaving the match but keeping the entry', (p) => set(ref(p.db, `matches/${match}/members/${p.uid}`), null)],
        ['a transaction on another player\'s node',
            (p) => runTransaction(ref(p.db, `matches/${match}/members/${lee.uid}/latitude`), () => 5)],
        ['an update that is half allowed', (p) => update(ref(p.db), {
            [`matches/${match}/members/${p.uid}/latitude`]: 9,
            [`matches/${match}/members/${lee.uid}/latitude`]: 9,
        })],
    ];
    for (const [name, attempt] of refused) {
        test(name, async () => {
            const before = (await rest('', { token: adminToken })).body;
            assert.equal(await refusal(attempt(kim), name), 'PERMISSION_DENIED');
            const after = (await rest('', { token: adminToken })).body;
            assert.deepEqual(after.matches[match], before.matches[match], 'the match changed');
            assert.deepEqual(after.users[kim.uid], before.users[kim.uid], 'the profile changed');
            assert.deepEqual(after.messages, before.messages, 'a message was written');
        });
    }

    test('an on-disconnect write to another player\'s node is refused and never runs', async () => {
        const cheat = await playerClient();
        await join(cheat, 1);
        const target = `matches/${match}/members/${lee.uid}/latitude`;
        const before = (await rest(target, { token: adminToken })).body;
        assert.equal(await refusal(onDisconnect(ref(cheat.db, target)).set(-45), 'registering the write'),
            'PERMISSION_DENIED');
        const own = `matches/${match}/members/${cheat.uid}/status`;
        await withTimeout(onDisconnect(ref(cheat.db, own)).set(1), 'registering an allowed write');
        goOffline(cheat.db);
        await valueWhere(ref(admin.db, own), (s) => s.val() === 1, 'the allowed write');
        assert.equal((await rest(target, { token: adminToken })).body, before);
    });

    test('a listener on the other team\'s chat is cancelled with PERMISSION_DENIED', async () => {
        const cancelled = new Promise((resolve) => {
            onValue(ref(kim.db, `messages/${match}_B`), () => resolve('a value'), (error) => resolve(error.code));
        });
        assert.equal(await withTimeout(cancelled, 'the listener\'s end'), 'PERMISSION_DENIED');
    });

    test('a player moved to the other team loses its old chat', async () => {
        const moving = await playerClient();
        await join(moving, 1);
        const channel = ref(moving.db, `messages/${match}_A`);
        await withTimeout(push(ref(admin.db, `messages/${match}_A`), { userId: 'admin', message: 'welcome' }), 'a message');
        // A plain listener and a query's window, which the server revokes by its query.
        const listened = [channel, query(channel, orderByKey(), limitToLast(5))];
        const cancelled = listened.map((q) => new Promise((resolve) => {
            onValue(q, () => {}, (error) => resolve(error.code));
        }));
        await Promise.all(listened.map((q) => valueWhere(q, (s) => s.exists(), 'the team\'s chat')));
        await withTimeout(set(ref(admin.db, `matches/${match}/members/${moving.uid}/team`), 2), 'the move');
        assert.deepEqual(await withTimeout(Promise.all(cancelled), 'the listeners\' end'),
            ['PERMISSION_DENIED', 'PERMISSION_DENIED']);
        assert.equal(await refusal(get(channel), 'reading the old chat'), 'PERMISSION_DENIED');
        await withTimeout(get(ref(moving.db, `messages/${match}_B`)), 'reading the new team\'s chat');
    });

    test('an administrator made a player again loses what only administrators read', async () => {
        const helper = await playerClient();
        await withTimeout(set(ref(admin.db, `users/${helper.uid}`), { name: 'Helper', type: 1 }), 'the promotion');
        const listened = ref(helper.db, `joinedMatches/${lee.uid}`);
        const cancelled = new Promise((resolve) => {
            onValue(listened, () => {}, (error) => resolve(error.code));
        });
        await valueWhere(listened, (s) => s.exists(), 'another player\'s joined matches');
        await withTimeout(set(ref(admin.db, `users/${helper.uid}/type`), 0), 'the demotion');
        assert.equal(await withTimeout(cancelled, 'the listener\'s end'), 'PERMISSION_DENIED');
    });
});

describe('reads need a signed-in account', caseOptions, () => {
    test('an app that never signed in is refused', async () => {
        const stranger = new Client('stranger');
        assert.equal(await refusal(get(ref(stranger.db, `matches/${match}`)), 'a read'), 'PERMISSION_DENIED');
        assert.equal(await refusal(set(ref(stranger.db, `sdk/${uniqueKey('stranger')}`), 1), 'a write'), 'PERMISSION_DENIED');
    });

    test('signing out ends the listeners of the account', async () => {
        const player = await playerClient();
        const listened = ref(player.db, `matches/${match}/name`);
        const cancelled = new Promise((resolve) => {
            onValue(listened, () => {}, (error) => resolve(error.code));
        });
        await valueWhere(listened, (s) => s.exists(), 'the listened name');
        await withTimeout(signOut(player.auth), 'sign-out');
        assert.equal(await withTimeout(cancelled, 'the listener\'s end'), 'PERMISSION_DENIED');
    });

    test('a refreshed token keeps the session and its listeners', async () => {
        const player = await playerClient();
        const listened = ref(player.db, `matches/${match}/name`);
        let cancelled = null;
        const stop = onValue(listened, () => {}, (error) => { cancelled = error.code; });
        try {
            await valueWhere(listened, (s) => s.val() === 'SDK Cup', 'the listened name');
            const old = await player.idToken();
            // The SDK refreshes through the token endpoint and signs its connection in again.
            await new Promise((resolve) => setTimeout(resolve, 1100));
            const fresh = await withTimeout(player.auth.currentUser.getIdToken(true), 'the token refresh');
            assert.notEqual(fresh, old);
            await withTimeout(set(ref(admin.db, `matches/${match}/name`), 'SDK Cup 2'), 'the rename');
            await valueWhere(listened, (s) => s.val() === 'SDK Cup 2', 'the new name');
            assert.equal(cancelled, null);
            await withTimeout(update(ref(player.db, `users/${player.uid}`), { name: 'Refreshed', type: 0 }), 'a write');
        } finally {
            stop();
            await withTimeout(set(ref(admin.db, `matches/${match}/name`), 'SDK Cup'), 'the old name');
        }
    });

    test('signing out makes reads fail again, signing in again brings them back', async () => {
        const player = await playerClient();
        const path = `matches/${match}/name`;
        assert.equal((await withTimeout(get(ref(player.db, path)), 'the first read')).val(), 'SDK Cup');
        await withTimeout(signOut(player.auth), 'sign-out');
        assert.equal(await refusal(get(ref(player.db, path)), 'the read after sign-out'), 'PERMISSION_DENIED');
        await withTimeout(signInWithEmailAndPassword(player.auth, player.email, player.password), 'sign-in');
        assert.equal((await withTimeout(get(ref(player.db, path)), 'the read after signing in')).val(), 'SDK Cup');
    });
});
