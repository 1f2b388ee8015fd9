// The catalogue's service calls: games, account types, the server tree and attribute forms. Every answer is read
// by the zod reader named in its call, and the types come from the readers.
import { z } from 'zod'
import { api, read, type Read } from '@/core/api'

const flags = z.record(z.boolean()).catch({})
const text = z.string().catch('')

const fieldSetting = z.object({ required: z.boolean().optional(), visible: z.boolean().optional() })
export type FieldSetting = Read<typeof fieldSetting>
export type FieldSettings = Record<string, FieldSetting>

/** Platform code → false where the type or server is not offered. */
export type PlatformFlags = Record<string, boolean>

const accountType = z.object({
  code: z.string(),
  name: z.string(),
  enabled: z.boolean(),
  sortOrder: z.number(),
  platforms: flags.optional(),
})
export type AccountType = Read<typeof accountType>

const game = z.object({
  id: z.union([z.string(), z.number()]).transform(String),
  name: z.string(),
  code: text,
  enabled: z.boolean(),
  vendor: text,
  iconUrl: text,
  coverUrl: text,
  fieldSettings: z.record(fieldSetting).catch({}),
  accountTypes: read.entries(accountType),
})
export type Game = Read<typeof game>

const gameServer = z.object({
  id: z.union([z.string(), z.number()]).transform(String),
  gameId: z.string(),
  parentId: text,
  name: z.string(),
  code: text,
  enabled: z.boolean(),
  selectable: z.boolean(),
  sortOrder: z.number(),
  platforms: flags.optional(),
})
export type GameServer = Read<typeof gameServer>

const platformValue = z.object({ key: text, label: text, value: z.string() })
export type PlatformValue = Read<typeof platformValue>
const platformValueSet = z.object({
  platform: z.string(),
  platformName: z.string(),
  method: z.enum(['', 'import', 'single']).catch(''),
  accountTypes: z.record(z.array(platformValue)).optional(),
  servers: z.record(z.array(platformValue)).optional(),
})
export type PlatformValueSet = Read<typeof platformValueSet>

export const CONTROL_TYPES = [
  'text',
  'textarea',
  'number',
  'datetime',
  'image',
  'select',
  'multi_select',
  'radio',
  'switch',
  'checkbox',
  'checkbox_group',
] as const
export type ControlType = (typeof CONTROL_TYPES)[number]
export const VALUE_TYPES = ['string', 'number', 'datetime', 'image', 'option', 'option_list', 'boolean'] as const
export type ValueType = (typeof VALUE_TYPES)[number]

const rules = z
  .object({
    minLength: z.number().optional(),
    maxLength: z.number().optional(),
    min: z.number().optional(),
    max: z.number().optional(),
    integer: z.literal(true).optional(),
  })
  .catch({})
export type AttributeRules = Read<typeof rules>

const attributeGroup = z.object({
  id: z.string(),
  name: z.string(),
  sortOrder: z.number(),
  enabled: z.boolean(),
})
export type AttributeGroup = Read<typeof attributeGroup>

const attributeDefinition = z.object({
  id: z.string(),
  groupId: z.string().optional(),
  code: z.string(),
  label: z.string(),
  controlType: z.enum(CONTROL_TYPES),
  valueType: z.enum(VALUE_TYPES),
  unit: z.string().optional(),
  helpText: z.string().optional(),
  rules,
  sortOrder: z.number(),
  enabled: z.boolean(),
  requiredOnIntake: z.boolean(),
  requiredOnListing: z.boolean(),
  isPublic: z.boolean(),
  filterable: z.boolean(),
})
export type AttributeDefinition = Read<typeof attributeDefinition>

const attributeOption = z.object({
  id: z.string(),
  attributeId: z.string(),
  code: z.string(),
  label: z.string(),
  category: z.string().optional(),
  enabled: z.boolean(),
  sortOrder: z.number(),
})
export type AttributeOption = Read<typeof attributeOption>

// A row of an unknown kind (a kind added later) is left out rather than blanking the whole form.
export const attributeForm = z.object({
  groups: read.entries(attributeGroup),
  definitions: read.entries(attributeDefinition),
  options: read.entries(attributeOption),
})
export type AttributeForm = Read<typeof attributeForm>

export const gameList = z.object({ items: read.entries(game) }).transform((answer) => answer.items)
export const serverList = z.object({ items: read.entries(gameServer) }).transform((answer) => answer.items)
const valueSetList = z.object({ items: read.entries(platformValueSet) }).transform((answer) => answer.items)
const rowId = z.object({ id: z.string() })

/** What the game editor sends; the service generates an empty code. */
export interface GameBody {
  name: string
  enabled: boolean
  code: string
  vendor: string
  iconUrl: string
  coverUrl: string
  fieldSettings: FieldSettings
}

export interface GameServerBody {
  name: string
  enabled: boolean
  code: string
  gameId: string
  parentId: string
  selectable?: boolean
}

const segment = encodeURIComponent

export const listGames = () => api.get('/games', { read: gameList })
export const createGame = (body: GameBody) => api.post('/games', body, { read: game })
export const updateGame = (id: string, body: GameBody) => api.patch(`/games/${segment(id)}`, body, { read: game })
export const saveAccountTypes = (gameId: string, accountTypes: AccountType[]) =>
  api.patch(`/games/${segment(gameId)}`, { accountTypes }, { read: game })

export const listGameServers = () => api.get('/game-servers', { read: serverList })
export const listPlatformValues = (gameId: string) =>
  api.get('/game-servers/platform-values', { query: { gameId }, read: valueSetList })
export const createGameServer = (body: GameServerBody) => api.post('/game-servers', body, { read: gameServer })
export const updateGameServer = (id: string, body: GameServerBody) =>
  api.patch(`/game-servers/${segment(id)}`, body, { read: gameServer })
export const deleteGameServer = (id: string) => api.delete(`/game-servers/${segment(id)}`)

export const fetchAttributeForm = (gameId: string) =>
  api.get(`/games/${segment(gameId)}/attribute-form`, { read: attributeForm })

type Without<T> = Omit<T, 'id'>
export type GroupBody = Without<AttributeGroup>
export type DefinitionBody = Without<AttributeDefinition>
export type OptionBody = Without<AttributeOption>

/** The designer's row calls: POST on the kind's path, PATCH on it with the row's id; each answers the row's id. */
export const attributeRows = {
  createGroup: (gameId: string, body: GroupBody) =>
    api.post(`/games/${segment(gameId)}/attribute-groups`, body, { read: rowId }),
  updateGroup: (gameId: string, id: string, body: GroupBody) =>
    api.patch(`/games/${segment(gameId)}/attribute-groups/${segment(id)}`, body, { read: rowId }),
  deleteGroup: (gameId: string, id: string) => api.delete(`/games/${segment(gameId)}/attribute-groups/${segment(id)}`),
  createDefinition: (gameId: string, body: DefinitionBody) =>
    api.post(`/games/${segment(gameId)}/attribute-definitions`, body, { read: rowId }),
  updateDefinition: (gameId: string, id: string, body: DefinitionBody) =>
    api.patch(`/games/${segment(gameId)}/attribute-definitions/${segment(id)}`, body, { read: rowId }),
  deleteDefinition: (gameId: string, id: string) =>
    api.delete(`/games/${segment(gameId)}/attribute-definitions/${segment(id)}`),
  createOption: (gameId: string, body: OptionBody) =>
    api.post(`/games/${segment(gameId)}/attribute-options`, body, { read: rowId }),
  updateOption: (gameId: string, id: string, body: OptionBody) =>
    api.patch(`/games/${segment(gameId)}/attribute-options/${segment(id)}`, body, { read: rowId }),
}
export type AttributeRowCalls = typeof attributeRows

// --- the 螃蟹 game list and the synced-game picker -----------------------------------------------------------

export type PlatformGameStatus = 'disabled' | 'enabled' | 'adapted'
const platformGame = z.object({
  id: z.union([z.string(), z.number()]).transform(String),
  name: z.string(),
  iconUrl: text,
  platformGameId: text,
  opened: z.boolean().catch(false),
  batchImport: z.boolean().nullable().catch(null),
  templateUrl: text,
  templateUpdatedAt: text,
  panzhiGameId: text,
  panzhiGameName: text,
  status: z.enum(['disabled', 'enabled', 'adapted']).catch('disabled'),
  gameId: text,
  gameName: text,
  readiness: z
    .object({
      accountTypes: z.number().catch(0),
      servers: z.number().catch(0),
      attributes: z.number().catch(0),
      configs: z.array(z.string()).catch([]),
    })
    .optional()
    .catch(undefined),
  error: text,
})
export type PlatformGame = Read<typeof platformGame>

const syncState = z
  .object({
    checkedAt: z.string().optional(),
    count: z.number().optional(),
    opened: z.number().optional(),
    error: text,
    warning: text,
  })
  .partial()
  .catch({})
const platformGameList = z.object({
  items: read.entries(platformGame),
  total: z.number(),
  syncing: z.boolean().catch(false),
  queued: z.boolean().catch(false),
  counts: z.object({ enabled: z.number(), adapted: z.number() }).optional().catch(undefined),
  sync: z.object({ pangxie: syncState.optional() }).partial().catch({}),
})
export type PlatformGameList = Read<typeof platformGameList>

export interface PlatformGameQuery {
  keyword?: string
  status?: PlatformGameStatus
  opened?: '1'
  batchImport?: '1'
  page?: number
  pageSize?: number
}
export const listPlatformGames = (query: PlatformGameQuery) =>
  api.get('/saas/platform-games', { query: { ...query }, read: platformGameList })
export const syncPlatformGames = () => api.post('/saas/platform-games/actions/sync', {}, { read: platformGameList })

const panzhiMatches = z.object({
  items: read.entries(z.object({ id: z.string(), name: z.string(), exact: z.boolean().catch(false) })),
  ready: z.boolean().catch(false),
})
export type PanzhiMatches = Read<typeof panzhiMatches>
export const fetchPanzhiMatches = (id: string) =>
  api.get(`/saas/platform-games/${segment(id)}/panzhi-matches`, { read: panzhiMatches })

export type PlatformGameAction = 'enable' | 'panzhi' | 'adapt'
export const actOnPlatformGame = (id: string, action: PlatformGameAction, body: { panzhiGameId?: string } = {}) =>
  api.post(`/saas/platform-games/${segment(id)}/actions/${action}`, body, { read: platformGame })
