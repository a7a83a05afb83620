// Query windows the server keeps for the SDK: each step changes the tree and the
// listening app must show exactly the window the query describes, never more.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import {
    endAt, equalTo, limitToLast, onValue, orderByChild, orderByKey, query, ref, remove, set, startAt, update,
} from 'firebase/database';
import { adminClient, caseOptions, keysOf, rest, uniqueKey, valueWhere, withTimeout } from './support.mjs';

let writer;
let reader;
let token;

before(async () => {
    [writer, reader] = await Promise.all([adminClient(), adminClient()]);
    token = await writer.idToken();
});

// Listens to the query for the whole case and keeps every value it showed.
function watch(q) {
    const shown = [];
    const unsubscribe = onValue(q, (snapshot) => shown.push(snapshot));
    return { shown, unsubscribe };
}

// Runs the steps: each is a change of the tree and the keys the window holds after it.
async function walkWindow({ path, initial, constraints, maxSize, steps, restQuery }) {
    await withTimeout(set(ref(writer.db, path), initial), 'the initial children');
    const q = query(ref(reader.db, path), ...constraints);
    const watcher = watch(q);
    try {
        for (const [what, change, expected] of steps) {
            if (change)
                await withTimeout(change(), what);
            // The window is reached when it holds the expected keys with the values the
            // tree now has.
            const stored = (await rest(path, { token })).body ?? {};
            await valueWhere(q, (s) => keysOf(s).join() === expected.join()
                && keysOf(s).every((key) => isDeepStrictEqual(s.child(key).val(), stored[key])),
            `the window ${expected.join()} with the tree's values after ${what}`);
            if (restQuery) {
                const answer = await rest(path, { token, query: restQuery });
                assert.deepEqual(Object.keys(answer.body ?? {}).sort(), [...expected].sort(), `${what}: the REST window`);
            }
        }
        for (const snapshot of watcher.shown)
            assert.ok(snapshot.size <= maxSize, `the window once held ${keysOf(snapshot).join()}`);
    } finally {
        watcher.unsubscribe();
    }
}

describe('query windows stay exact as children enter and leave', caseOptions, () => {
    test('orderByChild with limitToLast', async () => {
        const path = `sdk/${uniqueKey('by-child')}`;
        const at = (key) => ref(writer.db, `${path}/${key}`);
        await walkWindow({
            path,
            initial: { a: { score: 10 }, b: { score: 20 }, c: { score: 30 }, d: { score: 40 } },
            constraints: [orderByChild('score'), limitToLast(3)],
            maxSize: 3,
            restQuery: { orderBy: '"score"', limitToLast: '3' },
            steps: [
                ['the first value', null, ['b', 'c', 'd']],
                ['a higher child is added', () => set(at('e'), { score: 50 }), ['c', 'd', 'e']],
                ['a child in the window is removed', () => remove(at('d')), ['b', 'c', 'e']],
                ['a child below climbs to the top', () => set(at('a/score'), 60), ['c', 'e', 'a']],
                ['a child in the window drops out', () => set(at('c/score'), 5), ['b', 'e', 'a']],
                ['a child without the value is added', () => set(at('f'), { name: 'none' }), ['b', 'e', 'a']],
                ['a tie is broken by key', () => set(at('aa'), { score: 60 }), ['e', 'a', 'aa']],
                ['a child in the window changes inside', () => set(at('e/name'), 'renamed'), ['e', 'a', 'aa']],
                ['a child in the window moves within it', () => set(at('e/score'), 55), ['e', 'a', 'aa']],
                ['one update moves two children', () => update(ref(writer.db, path), { 'aa/score': 1, 'b/score': 99 }),
                    ['e', 'a', 'b']],
            ],
        });
    });

    test('orderByKey with startAt and endAt', async () => {
        const path = `sdk/${uniqueKey('by-key-range')}`;
        const at = (key) => ref(writer.db, `${path}/${key}`);
        await walkWindow({
            path,
            initial: { a: 1, b: 2, c: 3, d: 4, e: 5 },
            constraints: [orderByKey(), startAt('b'), endAt('d')],
            maxSize: 4,
            restQuery: { orderBy: '"$key"', startAt: '"b"', endAt: '"d"' },
            steps: [
                ['the first value', null, ['b', 'c', 'd']],
                ['a key inside the range is added', () => set(at('bb'), 22), ['b', 'bb', 'c', 'd']],
                ['a key inside the range is removed', () => remove(at('c')), ['b', 'bb', 'd']],
                ['a key past the end is added', () => set(at('da'), 44), ['b', 'bb', 'd']],
                ['a child in the range changes', () => set(at('bb'), { deep: true }), ['b', 'bb', 'd']],
            ],
        });
    });

    test('orderByChild with startAt, endAt and limitToLast together', async () => {
        const path = `sdk/${uniqueKey('by-child-range')}`;
        const at = (key) => ref(writer.db, `${path}/${key}`);
        await walkWindow({
            path,
            initial: { a: { t: 1 }, b: { t: 2 }, c: { t: 3 }, d: { t: 4 }, e: { t: 5 } },
            constraints: [orderByChild('t'), startAt(2), endAt(4), limitToLast(2)],
            maxSize: 2,
            restQuery: { orderBy: '"t"', startAt: '2', endAt: '4', limitToLast: '2' },
            steps: [
                ['the first value', null, ['c', 'd']],
                ['the top child leaves the range', () => set(at('d/t'), 9), ['b', 'c']],
                ['a child enters the range from above', () => set(at('e/t'), 3.5), ['c', 'e']],
                ['a child enters the range as text', () => set(at('a/t'), '3'), ['c', 'e']],
            ],
        });
    });

    test('orderByChild with equalTo, as one team\'s members are read', async () => {
        const path = `sdk/${uniqueKey('equal-to')}`;
        const at = (key) => ref(writer.db, `${path}/${key}`);
        await walkWindow({
            path,
            initial: { kim: { team: 1 }, lee: { team: 2 }, max: { team: 1 }, ann: { team: '1' } },
            constraints: [orderByChild('team'), equalTo(1)],
            maxSize: 3,
            restQuery: { orderBy: '"team"', equalTo: '1' },
            steps: [
                ['the first value', null, ['kim', 'max']],
                ['a member changes team', () => set(at('lee/team'), 1), ['kim', 'lee', 'max']],
                ['a member leaves the team', () => set(at('kim/team'), 2), ['lee', 'max']],
                ['a member of the team moves', () => update(at('max'), { latitude: 3 }), ['lee', 'max']],
            ],
        });
    });
});

describe('several queries on one location', caseOptions, () => {
    test('each window of one app follows its own query', async () => {
        const path = `sdk/${uniqueKey('many-queries')}`;
        await withTimeout(set(ref(writer.db, path), { a: { s: 3 }, b: { s: 1 }, c: { s: 2 } }), 'the children');
        const windows = [
            [query(ref(reader.db, path), orderByChild('s'), limitToLast(2))],
            [query(ref(reader.db, path), orderByKey(), limitToLast(2))],
            [query(ref(reader.db, path), orderByChild('s'), startAt(2))],
            [ref(reader.db, `${path}/b`)],
        ];
        const watchers = windows.map(([q]) => watch(q));
        const steps = [
            [null, ['c', 'a'], ['b', 'c'], ['c', 'a'], { s: 1 }],
            [() => set(ref(writer.db, `${path}/b/s`), 9), ['a', 'b'], ['b', 'c'], ['c', 'a', 'b'], { s: 9 }],
            [() => set(ref(writer.db, `${path}/d`), { s: 0 }), ['a', 'b'], ['c', 'd'], ['c', 'a', 'b'], { s: 9 }],
            [() => remove(ref(writer.db, `${path}/a`)), ['c', 'b'], ['c', 'd'], ['c', 'b'], { s: 9 }],
        ];
        try {
            for (const [change, ...expected] of steps) {
                if (change)
                    await withTimeout(change(), 'the change');
                await Promise.all(windows.map(([q], index) => valueWhere(q, (s) => (Array.isArray(expected[index])
                    ? keysOf(s).join() === expected[index].join()
                    : isDeepStrictEqual(s.val(), expected[index])), `window ${index} at ${JSON.stringify(expected[index])}`)));
            }
        } finally {
            watchers.forEach((watcher) => watcher.unsubscribe());
        }
        for (const snapshot of watchers[0].shown.concat(watchers[1].shown))
            assert.ok(snapshot.size <= 2, `a window of two once held ${keysOf(snapshot).join()}`);
    });
});

describe('the server orders children as the SDK does', caseOptions, () => {
    // Unbounded, the SDK orders the children itself (the writer holds them all); a
    // limited window is chosen by the server for the other app and must be the tail of
    // that same order.
    const cases = [
        {
            name: 'keys that look like numbers and keys that do not',
            value: { 9: 'n', 10: 'n', '-1': 'm', a: 's', 2147483647: 'max', 2147483648: 'big', '-': 'dash', A: 'S', '1a': 'x' },
            order: [orderByKey()],
        },
        {
            // The SDK reads these as the numbers 0, 7 and 7 (a tie goes to the shorter key).
            name: 'number keys with leading zeros',
            value: { '007': 'z', '07': 'y', 7: 'x', '-0': 'w', 0: 'v', 8: 'u', a: 't', '-': 's' },
            order: [orderByKey()],
        },
        {
            name: 'child values of every type',
            value: {
                n: { w: 'no v' }, f: { v: false }, t: { v: true }, one: { v: 1 }, neg: { v: -2.5 }, big: { v: 1e21 },
                s1: { v: '1' }, s2: { v: 'b' }, o: { v: { x: 1 } }, tie1: { v: 1 }, 10: { v: 'b' }, 9: { v: false },
            },
            order: [orderByChild('v')],
        },
        {
            // Without an order the SDK orders by priority, which nothing here sets: by key.
            name: 'no order at all, as a chat\'s last messages are read',
            value: { '-Nb': 'x', '-Na': 'y', 10: 'z', 9: 'w', b: 'v' },
            order: [],
        },
        {
            name: 'ties broken by keys with leading zeros',
            value: { '007': { v: 1 }, '07': { v: 1 }, 7: { v: 1 }, '-0': { v: 1 }, a: { v: 1 }, 10: { v: 1 }, b: { v: 0 } },
            order: [orderByChild('v')],
        },
        {
            name: 'a deep child path',
            value: { x: { p: { q: 3 } }, y: { p: { q: 1 } }, z: { p: 2 }, w: { p: { q: 'a' } } },
            order: [orderByChild('p/q')],
        },
    ];
    for (const { name, value, order, skip } of cases) {
        test(name, { skip }, async () => {
            const path = `sdk/${uniqueKey('order')}`;
            await withTimeout(set(ref(writer.db, path), value), 'the children');
            const all = keysOf(await valueWhere(query(ref(writer.db, path), ...order), (s) => s.exists(), 'every child'));
            assert.equal(all.length, Object.keys(value).length);
            for (const limit of [1, 3, 5]) {
                const windowed = await valueWhere(query(ref(reader.db, path), ...order, limitToLast(limit)),
                    (s) => s.exists(), `the last ${limit}`);
                assert.deepEqual(keysOf(windowed), all.slice(-limit), `limitToLast(${limit})`);
            }
        });
    }
});
