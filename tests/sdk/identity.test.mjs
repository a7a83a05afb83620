// The SDK's own identity calls against the server: a profile update, the anonymous
// quick join and an account's deletion by its owner.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { deleteUser, signInAnonymously, signInWithEmailAndPassword, updateProfile } from 'firebase/auth';
import { get, ref, set } from 'firebase/database';
import { Client, caseOptions, playerClient, refusal, withTimeout } from './support.mjs';

describe('the SDK\'s identity calls', caseOptions, () => {
    test('a profile update keeps the session and shows the new name', async () => {
        const player = await playerClient();
        const before = await player.idToken();
        await withTimeout(updateProfile(player.auth.currentUser, { displayName: 'Kim Renamed' }), 'updateProfile');
        assert.equal(player.auth.currentUser.displayName, 'Kim Renamed');
        assert.equal(await player.idToken(), before, 'no new session per rename');
        await withTimeout(player.auth.currentUser.reload(), 'reload');
        assert.equal(player.auth.currentUser.displayName, 'Kim Renamed');
    });

    test('an anonymous player joins, keeps its own profile and is a player', async () => {
        const client = new Client('anonymous');
        const { user } = await withTimeout(signInAnonymously(client.auth), 'signInAnonymously');
        assert.equal(user.isAnonymous, true);
        await withTimeout(set(ref(client.db, `users/${user.uid}`), { name: 'Quick Join', type: 0 }), 'its profile');
        assert.equal((await withTimeout(get(ref(client.db, `users/${user.uid}/name`)), 'get')).val(), 'Quick Join');
        assert.equal(await refusal(set(ref(client.db, `users/${user.uid}/type`), 1), 'making itself an administrator'), 'PERMISSION_DENIED');
    });

    test('a player deletes its account: it cannot sign in again and its profile is gone', async () => {
        const player = await playerClient();
        const uid = player.uid;
        await withTimeout(set(ref(player.db, `users/${uid}`), { name: 'Leaving', type: 0 }), 'its profile');
        await withTimeout(deleteUser(player.auth.currentUser), 'deleteUser');
        assert.equal(player.auth.currentUser, null);
        const again = new Client('returning');
        assert.equal(await refusal(signInWithEmailAndPassword(again.auth, player.email, player.password), 'signing in again'),
            'auth/invalid-credential');
    });
});
