// Shared by the catalogue's browser tests: signing in through the form, an accessibility check of what is shown,
// image files made on the spot, asking the service directly, and screenshots where `make test` lists them.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'
import type { Page } from '@playwright/test'
import type { Service } from '../support/service'

export const SCREENSHOTS = fileURLToPath(new URL('../../build/screenshots', import.meta.url))

export async function signIn(page: Page, service: Service, username: string, password: string, path: string) {
  await page.goto(`${service.url}/login`)
  const name = page.getByRole('combobox', { name: '登录账号' })
  await name.fill(username)
  await name.press('Tab')
  await page.getByLabel('密码', { exact: true }).fill(password)
  await page.getByRole('button', { name: '登录', exact: true }).click()
  await page.waitForURL((url) => url.pathname !== '/login')
  await page.goto(`${service.url}${path}`)
}

export { expectAccessible } from '../support/axe'

export async function screenshot(page: Page, name: string) {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.emulateMedia({ reducedMotion: 'reduce' })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

/** A real PNG of one colour, width × height. */
export function png(width: number, height: number, rgb: [number, number, number] = [47, 107, 255]): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    return c >>> 0
  })
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
    return (c ^ 0xffffffff) >>> 0
  }
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data])
    const out = Buffer.alloc(8 + data.length + 4)
    out.writeUInt32BE(data.length, 0)
    body.copy(out, 4)
    out.writeUInt32BE(crc(body), 8 + data.length)
    return out
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8
  header[9] = 2
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())])
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)))
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

/** GET on the service with the page's session, as the service answers it. */
export async function serviceGet<T>(page: Page, path: string): Promise<{ status: number; body: T }> {
  const answer = await page.evaluate(async (p) => {
    const response = await fetch(`/api/v1${p}`, { headers: { Accept: 'application/json' } })
    return { status: response.status, body: (await response.json()) as unknown }
  }, path)
  return answer as { status: number; body: T }
}
