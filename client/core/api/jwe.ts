// Encrypted request bodies: a JWE compact serialization (RSA-OAEP-256 + A256GCM) made with the service's one
// published key. Web Crypto does the work through jose; where the page has no Web Crypto (an insecure origin), a
// software implementation produces the same output.
import type forgeTypes from 'node-forge'
import type { ApiClient, Method, ReadingOptions, RequestOptions } from './client'

export const JWE_KEYS_PATH = '/common/jwe/public_keys'
export const JWE_MEDIA_TYPE = 'application/jose'

export const JWE_MESSAGES = {
  badResponse: 'JWE 公钥响应无效',
  keyCount: 'JWE 公钥集合必须包含且仅包含一把公钥',
  badKey: 'JWE 公钥字段无效',
  unserialisable: 'JWE 请求数据无法序列化',
  noSecureRandom: '当前浏览器不支持安全随机数，无法加密登录信息',
  failed: '登录信息加密失败',
} as const

export interface JweKey {
  alg: 'RSA-OAEP-256'
  kty: 'RSA'
  use: 'enc'
  kid: string
  n: string
  e: string
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value.length > 0

export function validateKeySet(answer: unknown): JweKey {
  if (!answer || typeof answer !== 'object' || !('keys' in answer)) throw new Error(JWE_MESSAGES.badResponse)
  const keys = (answer as { keys: unknown }).keys
  if (!Array.isArray(keys) || keys.length !== 1) throw new Error(JWE_MESSAGES.keyCount)
  const key = keys[0] as Record<string, unknown> | null
  if (
    !key ||
    typeof key !== 'object' ||
    key.alg !== 'RSA-OAEP-256' ||
    key.kty !== 'RSA' ||
    key.use !== 'enc' ||
    !nonEmpty(key.kid) ||
    !nonEmpty(key.n) ||
    !nonEmpty(key.e)
  ) {
    throw new Error(JWE_MESSAGES.badKey)
  }
  return { alg: 'RSA-OAEP-256', kty: 'RSA', use: 'enc', kid: key.kid, n: key.n, e: key.e }
}

export function serialiseBody(body: unknown): string {
  let json: string | undefined
  try {
    json = JSON.stringify(body)
  } catch {
    throw new Error(JWE_MESSAGES.unserialisable)
  }
  if (typeof json !== 'string') throw new Error(JWE_MESSAGES.unserialisable)
  return json
}

export interface ProtectedHeader {
  alg: 'RSA-OAEP-256'
  enc: 'A256GCM'
  kid: string
  iat: number
  jti: string
}

const hex = (bytes: Uint8Array) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')

/** Member order matters: the service checks it, and the header's exact bytes are the additional data. */
export function protectedHeader(key: JweKey, nowMs: number, random: (length: number) => Uint8Array): ProtectedHeader {
  return { alg: key.alg, enc: 'A256GCM', kid: key.kid, iat: Math.floor(nowMs / 1000), jti: hex(random(16)) }
}

export type JwePath = 'webcrypto' | 'software'

export interface EncryptEnvironment {
  /** The page's crypto object; without `subtle` the software path runs, without `getRandomValues` nothing can. */
  crypto?: Pick<Crypto, 'getRandomValues'> & { subtle?: SubtleCrypto }
  now?: () => number
}

export function choosePath(env: EncryptEnvironment): JwePath {
  return env.crypto?.subtle ? 'webcrypto' : 'software'
}

async function encryptWithWebCrypto(plaintext: string, key: JweKey, header: ProtectedHeader): Promise<string> {
  const { CompactEncrypt, importJWK } = await import('jose')
  const publicKey = await importJWK({ kty: key.kty, n: key.n, e: key.e, alg: key.alg }, key.alg)
  return new CompactEncrypt(new TextEncoder().encode(plaintext)).setProtectedHeader({ ...header }).encrypt(publicKey)
}

const binary = (bytes: Uint8Array) => Array.from(bytes, (b) => String.fromCharCode(b)).join('')

async function encryptInSoftware(
  plaintext: string,
  key: JweKey,
  header: ProtectedHeader,
  random: (length: number) => Uint8Array,
): Promise<string> {
  const { default: forge } = await import('node-forge')
  const b64url = (bytes: string) =>
    forge.util.encode64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
  const fromB64url = (text: string) => {
    const standard = text.replace(/-/g, '+').replace(/_/g, '/')
    return forge.util.decode64(standard + '='.repeat((4 - (standard.length % 4)) % 4))
  }
  const integer = (text: string) => new forge.jsbn.BigInteger(forge.util.bytesToHex(fromB64url(text)), 16)

  const encodedHeader = b64url(forge.util.encodeUtf8(JSON.stringify(header)))
  const contentKey = binary(random(32))
  const iv = binary(random(12))
  const publicKey = forge.pki.setRsaPublicKey(integer(key.n), integer(key.e))
  // Every random input comes from the page's secure source, never from forge's own generator.
  const wrappedKey = publicKey.encrypt(contentKey, 'RSA-OAEP', {
    md: forge.md.sha256.create(),
    mgf1: { md: forge.md.sha256.create() },
    seed: binary(random(32)),
  } as Parameters<typeof publicKey.encrypt>[2])
  const cipher = forge.cipher.createCipher('AES-GCM', contentKey)
  cipher.start({ iv, additionalData: encodedHeader, tagLength: 128 })
  cipher.update(forge.util.createBuffer(forge.util.encodeUtf8(plaintext)))
  if (!cipher.finish()) throw new Error('AES-GCM did not finish')
  const gcm = cipher as unknown as {
    output: forgeTypes.util.ByteStringBuffer
    mode: { tag: forgeTypes.util.ByteStringBuffer }
  }
  return [
    encodedHeader,
    b64url(wrappedKey),
    b64url(iv),
    b64url(gcm.output.getBytes()),
    b64url(gcm.mode.tag.getBytes()),
  ].join('.')
}

/** Encrypts a plaintext for the key; throws only ordinary errors with the texts of JWE_MESSAGES. */
export async function encryptCompact(
  plaintext: string,
  key: JweKey,
  env: EncryptEnvironment = { crypto: globalThis.crypto },
): Promise<string> {
  const crypto = env.crypto
  if (!crypto || typeof crypto.getRandomValues !== 'function') throw new Error(JWE_MESSAGES.noSecureRandom)
  const random = (length: number) => crypto.getRandomValues(new Uint8Array(length))
  const header = protectedHeader(key, (env.now ?? Date.now)(), random)
  try {
    return choosePath(env) === 'webcrypto'
      ? await encryptWithWebCrypto(plaintext, key, header)
      : await encryptInSoftware(plaintext, key, header, random)
  } catch {
    throw new Error(JWE_MESSAGES.failed)
  }
}

export interface EncryptorOptions extends EncryptEnvironment {
  client: Pick<ApiClient, 'get' | 'send'>
}

export type EncryptedMethod = Extract<Method, 'POST' | 'PATCH'>

export interface Encryptor {
  /** Fetches the current key (afresh every time), encrypts the body and sends it. */
  send<T>(method: EncryptedMethod, path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
  send(method: EncryptedMethod, path: string, body: unknown, options?: RequestOptions): Promise<unknown>
  encrypt(body: unknown, options?: RequestOptions): Promise<string>
}

export function createEncryptor(options: EncryptorOptions): Encryptor {
  const env = (): EncryptEnvironment => ({
    crypto: 'crypto' in options ? options.crypto : globalThis.crypto,
    now: options.now,
  })

  async function encrypt(body: unknown, requestOptions: RequestOptions = {}): Promise<string> {
    const answer = await options.client.get(JWE_KEYS_PATH, {
      ignoreToast: requestOptions.ignoreToast,
      suppressAuthExpired: requestOptions.suppressAuthExpired,
      timeout: requestOptions.timeout,
    })
    const key = validateKeySet(answer)
    return encryptCompact(serialiseBody(body), key, env())
  }

  return {
    encrypt,
    async send<T>(
      method: EncryptedMethod,
      path: string,
      body: unknown,
      requestOptions: RequestOptions & Partial<ReadingOptions<T>> = {},
    ): Promise<T> {
      const token = await encrypt(body, requestOptions)
      const answer = await options.client.send({
        ...requestOptions,
        method,
        path,
        body: token,
        headers: { ...requestOptions.headers, 'Content-Type': JWE_MEDIA_TYPE },
      })
      // The client ran the caller's reader (when it named one), so the answer is a T.
      return answer as T
    },
  }
}
