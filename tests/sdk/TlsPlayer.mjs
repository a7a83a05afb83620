// Signs in and writes and reads back through a TLS server: node TlsPlayer.mjs URL E P.
import assert from 'node:assert/strict';
import { deleteApp, initializeApp } from 'firebase/app';
import { connectAuthEmulator, getAuth, signInWithEmailAndPassword, signOut } from 'firebase/auth';
import { get, getDatabase, goOffline, onValue, ref, set } from 'firebase/database';

const [address, email, password] = process.argv.slice(2);
const url = new URL(address);
const app = initializeApp({ apiKey: 'any', projectId: 'quorvane', databaseURL: `https://${url.host}?ns=quorvane` });
const auth = getAuth(app);
connectAuthEmulator(auth, address, { disableWarnings: true });
await signInWithEmailAndPassword(auth, email, password);
const db = getDatabase(app);
const heard = new Promise((resolve) => onValue(ref(db, 'zones/tls'), (snapshot) => snapshot.val()?.over === 'wss' && resolve()));
await set(ref(db, 'zones/tls'), { over: 'wss' });
await heard;
assert.deepEqual((await get(ref(db, 'zones/tls'))).val(), { over: 'wss' });
goOffline(db);
await signOut(auth);
await deleteApp(app);
console.log('read and heard over TLS');
process.exit(0);
