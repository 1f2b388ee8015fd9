// @vitest-environment node
import { compactDecrypt, exportJWK, generateKeyPair, type CryptoKey as JoseKey } from 'jose'
import { beforeAll, describe, expect, it, vi } from 'vitest'
import { createEncryptor, encryptCompact, JWE_MESSAGES, validateKeySet, type JweKey } from './jwe'
import type { ApiClient, RequestDescription } from './client'

let privateKey: JoseKey
let key: JweKey

beforeAll(async () => {
  const pair = await generateKeyPair('RSA-OAEP-256', { modulusLength: 2048, extractable: true })
  privateKey = pair.privateKey
  const jwk = await exportJWK(pair.publicKey)
  key = { alg: 'RSA-OAEP-256', kty: 'RSA', use: 'enc', kid: 'key-2026-01', n: jwk.n as string, e: jwk.e as string }
})

const webCrypto: Crypto = globalThis.crypto
/** A page without Web Crypto (an insecure origin) still has a secure random source. */
const softwareOnly: Pick<Crypto, 'getRandomValues'> = {
  getRandomValues: globalThis.crypto.getRandomValues.bind(globalThis.crypto),
}

function decodeHeader(token: string): string {
  return Buffer.from(token.split('.')[0], 'base64url').toString('utf8')
}

describe.each([
  ['Web Crypto', webCrypto],
  ['software', softwareOnly],
])('the %s path', (_name, crypto) => {
  it('makes a compact JWE that a standard decryptor opens, for any text', async () => {
    for (const plaintext of ['', '{"password":"p@ss 密码 é"}', 'x'.repeat(1000)]) {
      const token = await encryptCompact(plaintext, key, { crypto, now: () => 1_797_809_344_999 })
      const parts = token.split('.')
      expect(parts).toHaveLength(5)
      for (const part of parts.slice(1)) expect(part).toMatch(/^[A-Za-z0-9_-]*$/)
      expect(Buffer.from(parts[2], 'base64url')).toHaveLength(12)
      expect(Buffer.from(parts[4], 'base64url')).toHaveLength(16)
      const opened = await compactDecrypt(token, privateKey)
      expect(new TextDecoder().decode(opened.plaintext)).toBe(plaintext)
    }
  })

  it('writes the protected header members in the order alg, enc, kid, iat, jti', async () => {
    const token = await encryptCompact('{}', key, { crypto, now: () => 1_797_809_344_999 })
    const header = decodeHeader(token)
    expect(Object.keys(JSON.parse(header))).toEqual(['alg', 'enc', 'kid', 'iat', 'jti'])
    expect(JSON.parse(header)).toMatchObject({
      alg: 'RSA-OAEP-256',
      enc: 'A256GCM',
      kid: 'key-2026-01',
      iat: 1_797_809_344,
    })
    expect(JSON.parse(header).jti).toMatch(/^[0-9a-f]{32}$/)
  })

  it('binds the header as additional data: a changed header does not open', async () => {
    const token = await encryptCompact('{"a":1}', key, { crypto })
    const parts = token.split('.')
    const header = JSON.parse(decodeHeader(token))
    parts[0] = Buffer.from(JSON.stringify({ ...header, kid: 'other' })).toString('base64url')
    await expect(compactDecrypt(parts.join('.'), privateKey)).rejects.toThrow()
  })
})

describe('failures', () => {
  it('without a secure random source nothing is encrypted', async () => {
    await expect(encryptCompact('{}', key, { crypto: undefined })).rejects.toThrow(JWE_MESSAGES.noSecureRandom)
  })

  it('a key that cannot be used is "登录信息加密失败" on both paths', async () => {
    const broken = { ...key, n: 'AQAB' }
    await expect(encryptCompact('{}', broken, { crypto: webCrypto })).rejects.toThrow(JWE_MESSAGES.failed)
    await expect(encryptCompact('{}', broken, { crypto: softwareOnly })).rejects.toThrow(JWE_MESSAGES.failed)
  })
})

describe('the key set', () => {
  const good = () => ({ alg: 'RSA-OAEP-256', kty: 'RSA', use: 'enc', kid: 'k', n: 'AQAB', e: 'AQAB' })
  it.each<[string, unknown, string]>([
    ['not an object', 'keys', JWE_MESSAGES.badResponse],
    ['null', null, JWE_MESSAGES.badResponse],
    ['an object without keys', { key: good() }, JWE_MESSAGES.badResponse],
    ['keys not a list', { keys: good() }, JWE_MESSAGES.keyCount],
    ['no key', { keys: [] }, JWE_MESSAGES.keyCount],
    ['two keys', { keys: [good(), good()] }, JWE_MESSAGES.keyCount],
    ['another alg', { keys: [{ ...good(), alg: 'RSA-OAEP' }] }, JWE_MESSAGES.badKey],
    ['another kty', { keys: [{ ...good(), kty: 'EC' }] }, JWE_MESSAGES.badKey],
    ['another use', { keys: [{ ...good(), use: 'sig' }] }, JWE_MESSAGES.badKey],
    ['an empty kid', { keys: [{ ...good(), kid: '' }] }, JWE_MESSAGES.badKey],
    ['an empty n', { keys: [{ ...good(), n: '' }] }, JWE_MESSAGES.badKey],
    ['a numeric e', { keys: [{ ...good(), e: 65537 }] }, JWE_MESSAGES.badKey],
    ['a key that is not an object', { keys: ['k'] }, JWE_MESSAGES.badKey],
  ])('%s fails with its message', (_name, answer, message) => {
    expect(() => validateKeySet(answer)).toThrow(message)
  })
})

describe('encrypted requests', () => {
  function fakeClient(keySets: unknown[]) {
    const sent: RequestDescription[] = []
    const get = vi.fn(async () => keySets.shift())
    const send = vi.fn(async (request: RequestDescription) => {
      sent.push(request)
      return { ok: true }
    })
    return { client: { get, send } as unknown as Pick<ApiClient, 'get' | 'send'>, get, sent }
  }

  it('fetches the key afresh for every request and sends application/jose with the caller options', async () => {
    const { client, get, sent } = fakeClient([{ keys: [key] }, { keys: [key] }])
    const encryptor = createEncryptor({ client, crypto: webCrypto })
    await encryptor.send('POST', '/auth/login', { username: 'a', password: '密码' }, { suppressAuthExpired: true })
    await encryptor.send('PATCH', '/game-accounts/1', { password: 'b' }, { idempotencyKey: 'k-1' })
    expect(get).toHaveBeenCalledTimes(2)
    expect(get).toHaveBeenCalledWith('/common/jwe/public_keys', expect.objectContaining({ suppressAuthExpired: true }))
    expect(sent.map((r) => [r.method, r.path, r.headers?.['Content-Type'], r.idempotencyKey])).toEqual([
      ['POST', '/auth/login', 'application/jose', undefined],
      ['PATCH', '/game-accounts/1', 'application/jose', 'k-1'],
    ])
    const opened = await compactDecrypt(sent[0].body as string, privateKey)
    expect(JSON.parse(new TextDecoder().decode(opened.plaintext))).toEqual({ username: 'a', password: '密码' })
  })

  it.each<[string, unknown, unknown, string]>([
    ['a key set with two keys', { keys: [{}, {}] }, {}, JWE_MESSAGES.keyCount],
    ['a body that cannot be serialised', null, { n: 1n }, JWE_MESSAGES.unserialisable],
    ['an undefined body', null, undefined, JWE_MESSAGES.unserialisable],
  ])('%s fails before the real request is sent', async (_name, keySet, body, message) => {
    const { client, sent } = fakeClient([keySet ?? { keys: [key] }])
    await expect(createEncryptor({ client, crypto: webCrypto }).send('POST', '/auth/login', body)).rejects.toThrow(
      message,
    )
    expect(sent).toEqual([])
  })

  it('a cyclic body cannot be serialised', async () => {
    const cyclic: Record<string, unknown> = {}
    cyclic.self = cyclic
    const { client } = fakeClient([{ keys: [key] }])
    await expect(createEncryptor({ client, crypto: webCrypto }).encrypt(cyclic)).rejects.toThrow(
      JWE_MESSAGES.unserialisable,
    )
  })
})
