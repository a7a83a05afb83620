#!/usr/bin/env node
// A player on the field, written with the official JavaScript SDK the way a
// players' app would be: it signs in to quorvane-server, joins a match (its member
// node in team 1 or 2 and its joinedMatches entry, in one update) and walks to a
// place, sending its position a few times on the way.
//
//   printf '%s\n' "$PASSWORD" | node tests/sdk/player.mjs --server http://127.0.0.1:8470 \
//       --email kim@example.org --password-stdin --match KEY [--sign-up] [--team 1] \
//       [--to LAT,LONG] [--moves 5] [--interval 1000]
//
// It starts where its member node is, or at the match's map centre when it joins,
// and walks to --to (by default about 200 m north-east).
// Prints one line per step ("at LAT,LONG") and "done" at the end; exits 1 with the
// reason on any failure.
import { deleteApp, initializeApp } from 'firebase/app';
import {
    connectAuthEmulator, createUserWithEmailAndPassword, getAuth, signInWithEmailAndPassword, signOut,
} from 'firebase/auth';
import { connectDatabaseEmulator, get, getDatabase, ref, set, update } from 'firebase/database';

const usage = 'Usage: player.mjs --server URL --email E --password-stdin --match KEY [--sign-up] [--team 1|2] '
    + '[--to LAT,LONG] [--moves N] [--interval MS]';

function fail(message) {
    console.error(`player.mjs: ${message}`);
    process.exit(1);
}

// Match keys are push keys, which start with "-", so a value is always the next
// argument whatever it looks like.
function readOptions() {
    const flags = new Set(['password-stdin', 'sign-up', 'help']);
    const values = new Set(['server', 'email', 'match', 'team', 'to', 'moves', 'interval']);
    const parsed = { team: '1', moves: '5', interval: '1000' };
    const args = process.argv.slice(2);
    for (let index = 0; index < args.length; index += 1) {
        const name = args[index].startsWith('--') ? args[index].slice(2) : '';
        if (flags.has(name))
            parsed[name] = true;
        else if (values.has(name) && index + 1 < args.length)
            parsed[name] = args[++index];
        else
            fail(`unknown or incomplete option ${args[index]}\n${usage}`);
    }
    if (parsed.help) {
        console.log(usage);
        process.exit(0);
    }
    if (!parsed.server || !parsed.email || !parsed['password-stdin'] || !parsed.match)
        fail(usage);
    const numbers = {
        team: Number(parsed.team), moves: Number(parsed.moves), interval: Number(parsed.interval),
    };
    if (![1, 2].includes(numbers.team) || !Number.isInteger(numbers.moves) || numbers.moves < 1
        || !(numbers.interval >= 0))
        fail(`--team is 1 or 2, --moves a whole number above 0, --interval milliseconds\n${usage}`);
    let to;
    if (parsed.to) {
        to = parsed.to.split(',').map(Number);
        if (to.length !== 2 || to.some((value) => !Number.isFinite(value)))
            fail('--to is LAT,LONG in degrees');
    }
    return { ...parsed, ...numbers, to };
}

async function readPassword() {
    let text = '';
    for await (const chunk of process.stdin)
        text += chunk;
    const password = text.split('\n')[0].replace(/\r$/, '');
    if (!password)
        fail('no password on standard input');
    return password;
}

// Fails the step with its name when the server does not answer in time.
function step(promise, what, ms = 15_000) {
    let timer;
    return Promise.race([
        promise,
        new Promise((_, reject) => {
            timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
        }),
    ]).catch((error) => fail(`${what}: ${error.code ?? error.message}`)).finally(() => clearTimeout(timer));
}

// The game keeps its times in whole seconds since 1970.
const nowSeconds = () => Math.floor(Date.now() / 1000);

const options = readOptions();
const password = await readPassword();
let server;
try {
    server = new URL(options.server);
} catch {
    fail(`--server ${options.server} is not a URL`);
}

const app = initializeApp({ apiKey: 'quorvane-player', projectId: 'quorvane' }, 'player');
const auth = getAuth(app);
connectAuthEmulator(auth, server.origin, { disableWarnings: true });
const db = getDatabase(app);
connectDatabaseEmulator(db, server.hostname, Number(server.port || (server.protocol === 'https:' ? 443 : 80)));

const credential = options['sign-up']
    ? await step(createUserWithEmailAndPassword(auth, options.email, password), 'signing up')
    : await step(signInWithEmailAndPassword(auth, options.email, password), 'signing in');
const uid = credential.user.uid;

const match = (await step(get(ref(db, `matches/${options.match}`)), 'reading the match')).val();
if (!match)
    fail(`there is no match ${options.match}`);

const profile = ref(db, `users/${uid}`);
if (!(await step(get(profile), 'reading the profile')).exists()) {
    await step(set(profile, { name: options.email.split('@')[0], type: 0, joinDate: nowSeconds() }),
        'writing the profile');
}

const member = `matches/${options.match}/members/${uid}`;
const current = (await step(get(ref(db, member)), 'reading the member node')).val();
const from = current ? [current.latitude ?? 0, current.longitude ?? 0] : [match.mapCenterLat ?? 0, match.mapCenterLong ?? 0];
const to = options.to ?? [from[0] + 0.0013, from[1] + 0.0013];
if (!current) {
    await step(update(ref(db), {
        [member]: {
            team: options.team, role: 0, deaths: 0, status: 0,
            latitude: from[0], longitude: from[1], lastUpdate: nowSeconds(),
        },
        [`joinedMatches/${uid}/${options.match}`]: true,
    }), 'joining the match');
    console.log(`joined ${options.match} in team ${options.team}`);
}

for (let index = 1; index <= options.moves; index += 1) {
    if (options.interval)
        await new Promise((resolve) => setTimeout(resolve, options.interval));
    const share = index / options.moves;
    const latitude = from[0] + (to[0] - from[0]) * share;
    const longitude = from[1] + (to[1] - from[1]) * share;
    await step(update(ref(db, member), { latitude, longitude, lastUpdate: nowSeconds() }), 'moving');
    console.log(`at ${latitude.toFixed(6)},${longitude.toFixed(6)}`);
}

await signOut(auth);
await deleteApp(app);
console.log('done');
