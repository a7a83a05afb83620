// The players' web app of the browser test: the official SDK, bundled into a page
// served from an origin other than the server's. The test calls window.playRound
// with the server's address and the transport to use, and reads what it returns.
import { deleteApp, initializeApp } from 'firebase/app';
import { connectAuthEmulator, createUserWithEmailAndPassword, getAuth, signInWithEmailAndPassword, signOut, updateProfile } from 'firebase/auth';
import {
    connectDatabaseEmulator, forceLongPolling, get, getDatabase, limitToLast, onValue, orderByValue, query, ref, runTransaction, set, update,
} from 'firebase/database';

function withTimeout(promise, what, ms = 15_000) {
    let timer;
    const expired = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms: ${what}`)), ms);
    });
    return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

function firstValue(location, accept, what) {
    let unsubscribe = () => {};
    const seen = new Promise((resolve, reject) => {
        unsubscribe = onValue(location, (snapshot) => {
            if (accept(snapshot))
                resolve(snapshot);
        }, reject);
    });
    return withTimeout(seen, what).finally(() => unsubscribe());
}

window.playRound = async ({ server, email, password, longPolling }) => {
    const address = new URL(server);
    if (longPolling)
        forceLongPolling();
    const app = initializeApp({ apiKey: 'browser-test', projectId: 'quorvane' }, email);
    const auth = getAuth(app);
    connectAuthEmulator(auth, address.origin, { disableWarnings: true });
    const db = getDatabase(app);
    connectDatabaseEmulator(db, address.hostname, Number(address.port));
    const result = {};
    try {
        await withTimeout(createUserWithEmailAndPassword(auth, email, password), 'sign-up');
        await withTimeout(signOut(auth), 'sign-out');
        const signedIn = await withTimeout(signInWithEmailAndPassword(auth, email, password), 'sign-in');
        const uid = signedIn.user.uid;
        await withTimeout(updateProfile(signedIn.user, { displayName: 'Browser Kim' }), 'profile update');
        result.displayName = auth.currentUser.displayName;

        const profile = ref(db, `users/${uid}`);
        const heard = firstValue(ref(db, `users/${uid}/name`), (snapshot) => snapshot.val() === 'Browser Kim', 'the listener on the profile name');
        // The long text travels in many pieces over long polling.
        await withTimeout(set(profile, { name: 'Browser Kim', type: 0, scores: { a: 3, b: 9, c: 5, d: 1 }, motto: 'ä'.repeat(6000) }), 'set');
        result.heard = (await heard).val();

        const window = query(ref(db, `users/${uid}/scores`), orderByValue(), limitToLast(2));
        const keys = [];
        (await firstValue(window, (snapshot) => snapshot.size === 2, 'the query window')).forEach((child) => {
            keys.push(child.key);
        });
        await withTimeout(update(profile, { 'scores/e': 7 }), 'an update that moves the window');
        const moved = [];
        (await firstValue(window, (snapshot) => snapshot.hasChild('e'), 'the moved window')).forEach((child) => {
            moved.push(child.key);
        });
        result.window = [keys, moved];

        const wins = ref(db, `users/${uid}/wins`);
        await withTimeout(Promise.all([1, 2, 3].map(() => runTransaction(wins, (value) => (value ?? 0) + 1))), 'transactions');
        result.wins = (await withTimeout(get(wins), 'get')).val();
        result.motto = (await withTimeout(get(ref(db, `users/${uid}/motto`)), 'get')).val() === 'ä'.repeat(6000);
    } finally {
        await signOut(auth).catch(() => {});
        await deleteApp(app);
    }
    return result;
};
