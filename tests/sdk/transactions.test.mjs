// Transactions: the SDK sends the hash of the value it last saw, so each one
// commits only when the server hashes its copy exactly as the SDK does; a mismatch
// is retried until the SDK gives up.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { get, goOffline, goOnline, onValue, ref, runTransaction, set } from 'firebase/database';
import { adminClient, caseOptions, rest, uniqueKey, valueWhere, withTimeout } from './support.mjs';

let first;
let second;
let token;

before(async () => {
    [first, second] = await Promise.all([adminClient(), adminClient()]);
    token = await first.idToken();
});

describe('contended transactions', caseOptions, () => {
    test('two apps adding to one counter at once lose no step', async () => {
        const path = `sdk/${uniqueKey('counter')}`;
        const steps = 12;
        const runs = [];
        for (let index = 0; index < steps; index += 1) {
            for (const client of [first, second])
                runs.push(runTransaction(ref(client.db, path), (value) => (value ?? 0) + 1));
        }
        const results = await withTimeout(Promise.all(runs), 'every transaction', 30_000);
        assert.ok(results.every((result) => result.committed), 'a transaction did not commit');
        assert.equal((await rest(path, { token })).body, 2 * steps);
    });

    test('a transaction made offline over a stale copy commits on the new value', async () => {
        const path = `sdk/${uniqueKey('stale')}`;
        await withTimeout(set(ref(first.db, path), { count: 1, owner: 'first' }), 'set');
        const unsubscribe = onValue(ref(second.db, path), () => {});
        try {
            await valueWhere(ref(second.db, path), (s) => s.child('count').val() === 1, 'the listened node');
            goOffline(second.db);
            await withTimeout(set(ref(first.db, `${path}/count`), 10), 'the other app\'s set');
            const running = runTransaction(ref(second.db, path),
                (value) => value && { ...value, count: value.count + 1, owner: 'second' });
            goOnline(second.db);
            const result = await withTimeout(running, 'the transaction');
            assert.ok(result.committed);
            assert.deepEqual((await rest(path, { token })).body, { count: 11, owner: 'second' });
        } finally {
            unsubscribe();
        }
    });
});

describe('the server\'s hash of a value matches the SDK\'s', caseOptions, () => {
    // The second app changes a value the first wrote; once with the value listened
    // (the first attempt carries the right hash) and once without (the first attempt
    // is stale and the server must send the value).
    const cases = [
        ['keys 9 and 10', { 9: 'nine', 10: 'ten' }],
        ['odd keys', { '007': 1, '-1': 2, a: 3, 9: 4, 10: 5, '-': 6, A: 7, '07': 8, '-0': 9, 7: 10 }],
        ['keys past 32 bits', { 2147483647: 1, 2147483648: 2, '-2147483648': 3, '-2147483649': 4 }],
        ['numbers', { tenth: 0.1, big: 1e21, tiny: 5e-324, exact: 2 ** 53, negative: -7, whole: 3 }],
        ['text and truth', { quote: 'say "hi" \\ ünïcödé ✓', empty: '', yes: true, no: false }],
        ['deep nesting', { a: { b: { c: { d: { e: 1 } } } }, z: { y: null, x: 0 } }],
        ['a number leaf', 42.5],
        ['a text leaf', 'leaf'],
    ];
    for (const [name, value] of cases) {
        for (const listened of [false, true]) {
            test(`${name}${listened ? ', listened' : ''}`, async () => {
                const path = `sdk/${uniqueKey('hash')}`;
                await withTimeout(set(ref(first.db, path), value), 'set');
                const unsubscribe = listened ? onValue(ref(second.db, path), () => {}) : () => {};
                try {
                    if (listened)
                        await valueWhere(ref(second.db, path), (s) => s.exists(), 'the listened value');
                    const change = (current) => (current !== null && typeof current === 'object'
                        ? { ...current, added: 'yes' } : { was: current });
                    const result = await withTimeout(runTransaction(ref(second.db, path), change), 'the transaction');
                    assert.ok(result.committed);
                    const expected = typeof value === 'object' ? { ...value, added: 'yes' } : { was: value };
                    const stored = (await withTimeout(get(ref(first.db, path)), 'get')).val();
                    assert.deepEqual(stored, stripNulls(expected));
                } finally {
                    unsubscribe();
                }
            });
        }
    }
});

// Nulls are never stored.
function stripNulls(value) {
    if (!value || typeof value !== 'object')
        return value;
    return Object.fromEntries(Object.entries(value).filter(([, item]) => item !== null)
        .map(([key, item]) => [key, stripNulls(item)]));
}
