// Reads and writes of the tree as two SDK apps and the console's REST side see them.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import {
    get, goOffline, goOnline, increment, limitToLast, onChildAdded, onValue, orderByChild, push, query, ref, remove,
    runTransaction, serverTimestamp, set, update,
} from 'firebase/database';
import {
    adminClient, applyStreamEvent, caseOptions, keysOf, openEventStream, rest, uniqueKey, valueWhere, withTimeout,
} from './support.mjs';

let writer;
let reader;
let token;

before(async () => {
    [writer, reader] = await Promise.all([adminClient(), adminClient()]);
    token = await writer.idToken();
});

describe('writes one app makes reach another app and REST', caseOptions, () => {
    test('set, then get, a listener and a REST read see the same value', async () => {
        const path = `sdk/${uniqueKey('set')}`;
        const value = {
            name: 'Kim', score: 12, ratio: 0.25, alive: true, tags: { a: 'x', b: 'ünïcödé ✓ 😀' },
            controls: 'tab\t nul\u0000 unit\u001f "quoted" back\\slash', 'ключ 😀': -0.5,
        };
        const heard = valueWhere(ref(reader.db, path), (snapshot) => snapshot.exists(), 'the listener on the set location');
        await withTimeout(set(ref(writer.db, path), value), 'set');
        assert.deepEqual((await heard).val(), value);
        assert.deepEqual((await withTimeout(get(ref(reader.db, path)), 'get')).val(), value);
        assert.deepEqual((await rest(path, { token })).body, value);
    });

    test('a multi-path update lands whole: a listener on the parent never sees half of it', async () => {
        const path = `sdk/${uniqueKey('update')}`;
        await withTimeout(set(ref(writer.db, path), { a: { x: 1 }, b: { y: 1 }, gone: 'soon' }), 'set');
        const seen = [];
        const done = valueWhere(ref(reader.db, path), (snapshot) => {
            seen.push(snapshot.val());
            return snapshot.child('b/y').val() === 2;
        }, 'the updated parent');
        await valueWhere(ref(reader.db, path), (snapshot) => snapshot.exists(), 'the parent before the update');
        await withTimeout(update(ref(writer.db, path), { 'a/x': 2, 'b/y': 2, 'b/z': 'new', gone: null }), 'update');
        const after = (await done).val();
        assert.deepEqual(after, { a: { x: 2 }, b: { y: 2, z: 'new' } });
        for (const value of seen)
            assert.ok(value?.a.x === value?.b.y, `half an update was seen: ${JSON.stringify(value)}`);
        assert.deepEqual((await rest(path, { token })).body, after);
    });

    test('pushed children arrive in the order they were pushed', async () => {
        const path = `sdk/${uniqueKey('push')}`;
        const added = [];
        let unsubscribe;
        const allAdded = new Promise((resolve) => {
            unsubscribe = onChildAdded(ref(reader.db, path), (child) => {
                added.push([child.key, child.val()]);
                if (added.length === 5)
                    resolve();
            });
        });
        const keys = [];
        for (let index = 0; index < 5; index += 1)
            keys.push(push(ref(writer.db, path), { index }).key);
        await withTimeout(allAdded, 'five child-added events');
        unsubscribe();
        assert.deepEqual(added, keys.map((key, index) => [key, { index }]));
        assert.deepEqual([...keys].sort(), keys);
        assert.deepEqual(Object.keys((await rest(path, { token })).body).sort(), keys);
    });

    test('the writer\'s own listeners never see a write of theirs reverted', async () => {
        const path = `sdk/${uniqueKey('own')}`;
        await withTimeout(set(ref(writer.db, path), { a: { n: 0 }, b: { n: -1 } }), 'set');
        const listeners = [ref(writer.db, path), query(ref(writer.db, path), orderByChild('n'), limitToLast(1))];
        const seen = listeners.map(() => []);
        const stops = listeners.map((listened, index) => onValue(listened, (s) => seen[index].push(s.child('a/n').val())));
        try {
            for (let n = 1; n <= 10; n += 1)
                await withTimeout(set(ref(writer.db, `${path}/a/n`), n), `set ${n}`);
            await withTimeout(update(ref(writer.db, path), { 'a/n': 11, 'b/n': 0 }), 'update');
            await valueWhere(ref(reader.db, path), (s) => s.child('a/n').val() === 11, 'the other app\'s view');
        } finally {
            stops.forEach((stop) => stop());
        }
        for (const values of seen) {
            assert.equal(values.at(-1), 11);
            for (let index = 1; index < values.length; index += 1)
                assert.ok(values[index] >= values[index - 1], `a write was reverted: ${values.join(' ')}`);
        }
    });

    test('listeners above and below a write all hear it', async () => {
        const path = `sdk/${uniqueKey('levels')}`;
        const levels = [path, `${path}/a`, `${path}/a/b`, `${path}/a/b/c`];
        const steps = [
            [{ a: { b: { c: 1 } } }, ''],
            ['leaf', ''],
            [2, '/a/b/c'],
            [null, '/a'],
            [{ c: { deeper: true } }, '/a/b'],
        ];
        let tree = null;
        for (const [value, below] of steps) {
            tree = below ? setIn(tree, below.split('/').filter(Boolean), value) : value;
            const expected = levels.map((level) => valueIn(tree, level.slice(path.length).split('/').filter(Boolean)));
            const heard = levels.map((level, index) => valueWhere(ref(reader.db, level),
                (snapshot) => isDeepStrictEqual(snapshot.val(), expected[index]), `${level} after writing ${below || '/'}`));
            await withTimeout(set(ref(writer.db, `${path}${below}`), value), `set ${below || '/'}`);
            await Promise.all(heard);
        }
    });

    test('a removed location reads as absent everywhere', async () => {
        const path = `sdk/${uniqueKey('remove')}`;
        await withTimeout(set(ref(writer.db, path), { only: 1 }), 'set');
        await withTimeout(remove(ref(writer.db, `${path}/only`)), 'remove');
        assert.equal((await withTimeout(get(ref(reader.db, path)), 'get')).exists(), false);
        assert.equal((await rest(path, { token })).body, null);
    });
});

describe('connections', caseOptions, () => {
    test('values larger than one frame travel split in both directions', async () => {
        const path = `sdk/${uniqueKey('large')}`;
        const value = { text: 'ünï✓'.repeat(40_000), list: Object.fromEntries(Array.from({ length: 2000 }, (_, i) => [`k${i}`, i])) };
        await withTimeout(set(ref(writer.db, path), value), 'the large set');
        assert.deepEqual((await withTimeout(get(ref(reader.db, path)), 'the large get')).val(), value);
        assert.equal((await rest(`${path}/text`, { token })).body, value.text);
    });

    test('a listener that was offline catches up when it reconnects', async () => {
        const path = `sdk/${uniqueKey('reconnect')}`;
        await withTimeout(set(ref(writer.db, path), { kept: 1, changed: 1 }), 'set');
        const listened = ref(reader.db, path);
        const unsubscribe = onValue(listened, () => {});
        try {
            await valueWhere(listened, (s) => s.child('changed').val() === 1, 'the first value');
            goOffline(reader.db);
            await withTimeout(update(ref(writer.db, path), { changed: 2, added: { deep: true } }), 'the change while offline');
            goOnline(reader.db);
            const caughtUp = await valueWhere(listened, (s) => s.child('changed').val() === 2, 'the value after reconnecting');
            assert.deepEqual(caughtUp.val(), { kept: 1, changed: 2, added: { deep: true } });
            // Unchanged while offline: the listener keeps its value and still hears later writes.
            goOffline(reader.db);
            goOnline(reader.db);
            await withTimeout(set(ref(writer.db, `${path}/kept`), 3), 'a later set');
            const later = await valueWhere(listened, (s) => s.child('kept').val() === 3, 'the later value');
            assert.deepEqual(later.val(), { kept: 3, changed: 2, added: { deep: true } });
        } finally {
            unsubscribe();
        }
    });
});

describe('a long time offline', { timeout: 150_000 }, () => {
    // A player's app that lost the network for a while sends every write it queued
    // at once when it is back.
    test('ten thousand writes queued offline all arrive after reconnecting', async () => {
        const path = `sdk/${uniqueKey('queued')}`;
        const player = await adminClient();
        await withTimeout(set(ref(player.db, `${path}/online`), true), 'a write while online');
        goOffline(player.db);
        const writes = [];
        for (let index = 0; index < 10_000; index += 1)
            writes.push(set(ref(player.db, `${path}/positions/p${index}`), index));
        goOnline(player.db);
        await withTimeout(Promise.all(writes), 'the queued writes', 60_000);
        const stored = (await rest(`${path}/positions`, { token, query: { shallow: 'true' } })).body;
        assert.equal(Object.keys(stored ?? {}).length, 10_000);
    });
});

describe('server values', caseOptions, () => {
    test('serverTimestamp() is replaced by the server\'s clock', async () => {
        const path = `sdk/${uniqueKey('timestamp')}`;
        const before = Date.now();
        await withTimeout(set(ref(writer.db, path), { at: serverTimestamp(), nested: { at: serverTimestamp() } }), 'set');
        const stored = (await rest(path, { token })).body;
        assert.equal(typeof stored.at, 'number');
        assert.ok(stored.at >= before - 5000 && stored.at <= Date.now() + 5000, `timestamp ${stored.at} is not now`);
        assert.equal(stored.nested.at, stored.at);
        assert.equal((await withTimeout(get(ref(reader.db, `${path}/at`)), 'get')).val(), stored.at);
    });

    test('increment() from two apps at once adds up', async () => {
        const path = `sdk/${uniqueKey('increment')}`;
        const writes = [];
        for (let index = 0; index < 10; index += 1) {
            writes.push(update(ref(writer.db, path), { hits: increment(1), total: increment(0.5) }));
            writes.push(set(ref(reader.db, `${path}/hits`), increment(2)));
        }
        await withTimeout(Promise.all(writes), 'twenty increments');
        assert.deepEqual((await rest(path, { token })).body, { hits: 30, total: 5 });
        const heard = await valueWhere(ref(writer.db, path), (snapshot) => snapshot.child('hits').val() === 30,
            'the writer\'s own view of the sum');
        assert.equal(heard.child('total').val(), 5);
    });
});

describe('the console\'s REST side and the SDK meet in one tree', caseOptions, () => {
    test('an event stream sees every SDK change', async () => {
        const path = `sdk/${uniqueKey('stream')}`;
        await withTimeout(set(ref(writer.db, path), { a: 1 }), 'set');
        const stream = await openEventStream(path, token);
        try {
            let copy = null;
            const first = await stream.next('the first put');
            assert.equal(first.event, 'put');
            copy = applyStreamEvent(copy, first);
            assert.deepEqual(copy, { a: 1 });
            const changes = [
                [() => set(ref(writer.db, `${path}/b`), { c: 2 }), { a: 1, b: { c: 2 } }],
                [() => update(ref(writer.db, path), { a: null, 'b/d': 3 }), { b: { c: 2, d: 3 } }],
                [() => push(ref(writer.db, `${path}/list`), 'p'), (value) => Object.values(value.list)[0] === 'p'],
                [() => remove(ref(writer.db, `${path}/list`)), { b: { c: 2, d: 3 } }],
                [() => runTransaction(ref(writer.db, `${path}/b/c`), (value) => (value ?? 0) + 1), { b: { c: 3, d: 3 } }],
            ];
            for (const [change, expected] of changes) {
                const reached = typeof expected === 'function'
                    ? expected
                    : (value) => JSON.stringify(sortKeys(value)) === JSON.stringify(sortKeys(expected));
                await withTimeout(change(), `the change leading to ${JSON.stringify(expected)}`);
                // One change may come as more than one event; the copy must get there.
                do
                    copy = applyStreamEvent(copy, await stream.next(`the events after ${JSON.stringify(copy)}`));
                while (!reached(copy));
            }
        } finally {
            stream.close();
        }
    });

    test('SDK listeners see REST writes', async () => {
        const path = `sdk/${uniqueKey('rest')}`;
        const cases = [
            ['PUT', '', { a: 1, b: { c: 2 } }, { a: 1, b: { c: 2 } }],
            ['PATCH', '', { a: 5, 'b/d': 4 }, { a: 5, b: { c: 2, d: 4 } }],
            ['PUT', '/b/c', 'text', { a: 5, b: { c: 'text', d: 4 } }],
            ['DELETE', '/b', undefined, { a: 5 }],
            ['POST', '', 'pushed', (value) => value.a === 5 && Object.keys(value).length === 2],
        ];
        for (const [method, below, body, expected] of cases) {
            const accept = typeof expected === 'function'
                ? (snapshot) => snapshot.exists() && expected(snapshot.val())
                : (snapshot) => JSON.stringify(snapshot.val()) === JSON.stringify(sortKeys(expected));
            const heard = valueWhere(ref(reader.db, path), accept, `the SDK's view after ${method} ${below}`);
            const answer = await rest(`${path}${below}`, { method, body, token });
            assert.equal(answer.status, 200, `${method} ${below}: ${JSON.stringify(answer.body)}`);
            await heard;
        }
    });

    test('a pushed child\'s key sorts where the SDK puts it', async () => {
        const path = `sdk/${uniqueKey('push-order')}`;
        const sdkKey = push(ref(writer.db, path), 'sdk').key;
        await withTimeout(get(ref(writer.db, `${path}/${sdkKey}`)), 'the pushed child');
        const restKey = (await rest(path, { method: 'POST', body: 'rest', token })).body.name;
        const snapshot = await valueWhere(ref(reader.db, path), (s) => s.size === 2, 'both children');
        assert.deepEqual(keysOf(snapshot), [sdkKey, restKey]);
    });
});

// The SDK shows objects with their keys in its own order; compare in key order.
function sortKeys(value) {
    if (!value || typeof value !== 'object')
        return value;
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortKeys(value[key])]));
}

function valueIn(tree, parts) {
    let node = tree;
    for (const part of parts)
        node = node && typeof node === 'object' ? node[part] ?? null : null;
    return node;
}

function setIn(tree, parts, value) {
    const copy = tree && typeof tree === 'object' ? { ...tree } : {};
    if (parts.length === 1)
        copy[parts[0]] = value;
    else
        copy[parts[0]] = setIn(copy[parts[0]], parts.slice(1), value);
    if (copy[parts[0]] === null)
        delete copy[parts[0]];
    return Object.keys(copy).length ? copy : null;
}
