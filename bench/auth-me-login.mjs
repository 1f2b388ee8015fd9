// Signs in to a running service as the given user and prints the session cookie ("wb_session=..."), for
// bench/auth-me. Usage: node bench/auth-me-login.mjs URL USERNAME PASSWORD
import * as jose from 'jose'

const [url, username, password] = process.argv.slice(2)
const set = await (await fetch(`${url}/api/v1/common/jwe/public_keys`)).json()
const jwk = set.keys[0]
const key = await jose.importJWK({ kty: jwk.kty, n: jwk.n, e: jwk.e }, 'RSA-OAEP-256')
const jti = [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, '0')).join('')
const token = await new jose.CompactEncrypt(
  new TextEncoder().encode(JSON.stringify({ username, password, rememberAccount: false, client: 'web' })),
)
  .setProtectedHeader({ alg: jwk.alg, enc: 'A256GCM', kid: jwk.kid, iat: Math.floor(Date.now() / 1000), jti })
  .encrypt(key)
const response = await fetch(`${url}/api/v1/auth/login`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/jose' },
  body: token,
})
if (response.status !== 204) {
  console.error(`sign-in failed: ${response.status} ${await response.text()}`)
  process.exit(1)
}
console.log(response.headers.get('set-cookie').split(';')[0])
