// The world the detail's browser test starts from, made through the service's own calls: a catalogue operator
// makes the game with its attributes, the tenant's administrator enters an account (encrypted, with a password)
// and uploads its detail images. Bodies are encrypted by the client's own code.
import { expect, request, type APIRequestContext } from '@playwright/test'
import { encryptCompact, validateKeySet } from '../../client/core/api/jwe'
import { addCatalogOperator } from '../catalog/support'
import { png } from '../support/png'
import type { Service } from '../support/service'

export const PASSWORD = 'Detail-Passw0rd!'
export const GAME_PASSWORD = 'Game-pw-8842'

export interface World {
  accountId: string
  number: string
  skin: string
  level: string
  /** An image attribute, holding no images at first. */
  heroShots: string
  options: Record<string, string>
  detailImages: string[]
}

async function encrypted(
  api: APIRequestContext,
  service: Service,
  method: 'POST' | 'PATCH',
  path: string,
  body: unknown,
) {
  const keys = await (await api.get(`${service.url}/api/v1/common/jwe/public_keys`)).json()
  const token = await encryptCompact(JSON.stringify(body), validateKeySet(keys))
  return api.fetch(`${service.url}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/jose', Origin: service.url },
    data: token,
  })
}

async function signedIn(service: Service, username: string): Promise<APIRequestContext> {
  const api = await request.newContext()
  const answer = await encrypted(api, service, 'POST', '/auth/login', { username, password: PASSWORD, client: 'web' })
  expect(answer.ok(), await answer.text()).toBe(true)
  return api
}

async function post<T>(api: APIRequestContext, service: Service, path: string, body: unknown): Promise<T> {
  const answer = await api.post(`${service.url}/api/v1${path}`, { data: body, headers: { Origin: service.url } })
  expect(answer.ok(), `${path}: ${await answer.text()}`).toBe(true)
  return (await answer.json()) as T
}

export { png } from '../support/png'

/** An encrypted PATCH of the account by its owner, as another session would send it. */
export async function patchAs(service: Service, username: string, accountId: string, body: unknown) {
  const api = await signedIn(service, username)
  const answer = await encrypted(api, service, 'PATCH', `/game-accounts/${accountId}`, body)
  const result = { status: answer.status(), body: (await answer.json()) as Record<string, unknown> }
  await api.dispose()
  return result
}

export async function seed(service: Service): Promise<World> {
  await addCatalogOperator(service, { username: 'detailops', password: PASSWORD })
  await service.admin(
    'create-tenant',
    '晨光账号行',
    'detailboss',
    PASSWORD,
    '--contact',
    '周老板',
    '--phone',
    '13900000000',
  )

  const ops = await signedIn(service, 'detailops')
  const game = await post<{ id: string }>(ops, service, '/games', {
    name: '王者荣耀',
    vendor: '',
    accountTypes: [{ code: 'QQ', name: '安卓QQ', enabled: true, sortOrder: 0 }],
  })
  const region = await post<{ id: string }>(ops, service, '/game-servers', {
    gameId: game.id,
    name: '安卓区',
    parentId: '',
  })
  const server = await post<{ id: string }>(ops, service, '/game-servers', {
    gameId: game.id,
    name: '一区',
    parentId: region.id,
  })
  const definition = (label: string, code: string, controlType: string, valueType: string, sortOrder: number) =>
    post<{ id: string }>(ops, service, `/games/${game.id}/attribute-definitions`, {
      groupId: '',
      code,
      label,
      controlType,
      valueType,
      unit: '',
      helpText: '',
      rules: valueType === 'number' ? { integer: true, min: 1, max: 200 } : {},
      sortOrder,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: valueType !== 'image',
      filterable: false,
    })
  const skin = await definition('皮肤', 'SKIN', 'select', 'option', 0)
  const level = await definition('段位星数', 'STARS', 'number', 'number', 1)
  const heroShots = await definition('英雄截图', 'HEROES', 'image', 'image', 2)
  const options: Record<string, string> = {}
  for (const [index, label] of ['典藏', '传说', '史诗'].entries())
    options[label] = (
      await post<{ id: string }>(ops, service, `/games/${game.id}/attribute-options`, {
        attributeId: skin.id,
        code: `S${index}`,
        label,
        category: '',
        enabled: true,
        sortOrder: index,
      })
    ).id
  await ops.dispose()

  const boss = await signedIn(service, 'detailboss')
  const created = await encrypted(boss, service, 'POST', '/game-accounts', {
    gameId: game.id,
    accountType: 'QQ',
    serverId: server.id,
    loginAccount: 'wz-player-001',
    password: GAME_PASSWORD,
    realNameStatus: '可二次',
    costPrice: '60.00',
    sellingPrice: '100.00',
    productTitle: '国服典藏皮肤号',
    productDescription: '可二次实名，换绑无忧',
    tagIds: [],
    gameAttributes: { [skin.id]: options['典藏'], [level.id]: 120 },
  })
  expect(created.ok(), await created.text()).toBe(true)
  const account = (await created.json()) as { id: string; number: string }
  const detailImages: string[] = []
  for (const rgb of [
    [220, 38, 38],
    [22, 163, 74],
    [37, 99, 235],
  ] as [number, number, number][]) {
    const shot = await post<{ id: string }>(boss, service, `/game-accounts/${account.id}/screenshots`, {
      purpose: 'product_detail',
      mimeType: 'image/png',
      data: png(160, 90, rgb).toString('base64'),
    })
    detailImages.push(shot.id)
  }
  await post(boss, service, `/game-accounts/${account.id}/screenshots`, {
    purpose: 'cover',
    mimeType: 'image/png',
    data: png(160, 90, [245, 158, 11]).toString('base64'),
  })
  // A clerk who may look at the stock but not at its passwords (nor edit what others entered).
  const role = await post<{ id: string }>(boss, service, '/role-permissions/roles', { name: '库存查看' })
  const policies = await boss.put(`${service.url}/api/v1/role-permissions`, {
    data: { policies: { [role.id]: ['account.view'] } },
    headers: { Origin: service.url },
  })
  expect(policies.ok(), await policies.text()).toBe(true)
  const clerk = await encrypted(boss, service, 'POST', '/employees', {
    name: '店员小李',
    username: 'detailclerk',
    password: PASSWORD,
    roles: [role.id],
  })
  expect(clerk.ok(), await clerk.text()).toBe(true)
  await boss.dispose()
  return {
    accountId: account.id,
    number: account.number,
    skin: skin.id,
    level: level.id,
    heroShots: heroShots.id,
    options,
    detailImages,
  }
}
