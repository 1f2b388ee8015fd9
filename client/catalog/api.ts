// The catalogue's service calls, typed end to end: games, account types, the server tree, attribute forms.
import { api } from '@/core/api'

export interface FieldSetting {
  required?: boolean
  visible?: boolean
}
export type FieldSettings = Record<string, FieldSetting>

/** Platform code → false where the type or server is not offered. */
export type PlatformFlags = Record<string, boolean>

export interface AccountType {
  code: string
  name: string
  enabled: boolean
  sortOrder: number
  platforms?: PlatformFlags
}

export interface Game {
  id: string
  name: string
  code: string
  enabled: boolean
  vendor: string
  iconUrl: string
  coverUrl: string
  fieldSettings: FieldSettings
  accountTypes: AccountType[]
}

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

export interface GameServer {
  id: string
  gameId: string
  parentId: string
  name: string
  code: string
  enabled: boolean
  selectable: boolean
  sortOrder: number
  platforms?: PlatformFlags
}

export interface GameServerBody {
  name: string
  enabled: boolean
  code: string
  gameId: string
  parentId: string
  selectable?: boolean
}

export interface PlatformValue {
  key: string
  label: string
  value: string
}

export interface PlatformValueSet {
  platform: string
  platformName: string
  method: '' | 'import' | 'single'
  accountTypes?: Record<string, PlatformValue[]>
  servers?: Record<string, PlatformValue[]>
}

export type ControlType =
  | 'text'
  | 'textarea'
  | 'number'
  | 'datetime'
  | 'image'
  | 'select'
  | 'multi_select'
  | 'radio'
  | 'switch'
  | 'checkbox'
  | 'checkbox_group'
export type ValueType = 'string' | 'number' | 'datetime' | 'image' | 'option' | 'option_list' | 'boolean'

export interface AttributeRules {
  minLength?: number
  maxLength?: number
  min?: number
  max?: number
  integer?: true
}

export interface AttributeGroup {
  id: string
  name: string
  sortOrder: number
  enabled: boolean
}

export interface AttributeDefinition {
  id: string
  groupId?: string
  code: string
  label: string
  controlType: ControlType
  valueType: ValueType
  unit?: string
  helpText?: string
  rules: AttributeRules
  sortOrder: number
  enabled: boolean
  requiredOnIntake: boolean
  requiredOnListing: boolean
  isPublic: boolean
  filterable: boolean
}

export interface AttributeOption {
  id: string
  attributeId: string
  code: string
  label: string
  category?: string
  enabled: boolean
  sortOrder: number
}

export interface AttributeForm {
  groups: AttributeGroup[]
  definitions: AttributeDefinition[]
  options: AttributeOption[]
}

interface Items<T> {
  items: T[]
}

const segment = encodeURIComponent

export function listGames(): Promise<Items<Game>> {
  return api.get<Items<Game>>('/games')
}
export function createGame(body: GameBody): Promise<Game> {
  return api.post<Game>('/games', body)
}
export function updateGame(id: string, body: GameBody): Promise<Game> {
  return api.patch<Game>(`/games/${segment(id)}`, body)
}
export function saveAccountTypes(gameId: string, accountTypes: AccountType[]): Promise<Game> {
  return api.patch<Game>(`/games/${segment(gameId)}`, { accountTypes })
}

export function listGameServers(): Promise<Items<GameServer>> {
  return api.get<Items<GameServer>>('/game-servers')
}
export function listPlatformValues(gameId: string): Promise<Items<PlatformValueSet>> {
  return api.get<Items<PlatformValueSet>>('/game-servers/platform-values', { query: { gameId } })
}
export function createGameServer(body: GameServerBody): Promise<GameServer> {
  return api.post<GameServer>('/game-servers', body)
}
export function updateGameServer(id: string, body: GameServerBody): Promise<GameServer> {
  return api.patch<GameServer>(`/game-servers/${segment(id)}`, body)
}
export function deleteGameServer(id: string): Promise<void> {
  return api.delete<void>(`/game-servers/${segment(id)}`)
}

export function fetchAttributeForm(gameId: string): Promise<AttributeForm> {
  return api.get<AttributeForm>(`/games/${segment(gameId)}/attribute-form`)
}

type Without<T> = Omit<T, 'id'>
export type GroupBody = Without<AttributeGroup>
export type DefinitionBody = Without<AttributeDefinition>
export type OptionBody = Without<AttributeOption>

/** The designer's row calls: POST on the kind's path, PATCH on it with the row's id; each answers the row's id. */
export const attributeRows = {
  createGroup: (gameId: string, body: GroupBody) =>
    api.post<{ id: string }>(`/games/${segment(gameId)}/attribute-groups`, body),
  updateGroup: (gameId: string, id: string, body: GroupBody) =>
    api.patch<{ id: string }>(`/games/${segment(gameId)}/attribute-groups/${segment(id)}`, body),
  deleteGroup: (gameId: string, id: string) =>
    api.delete<void>(`/games/${segment(gameId)}/attribute-groups/${segment(id)}`),
  createDefinition: (gameId: string, body: DefinitionBody) =>
    api.post<{ id: string }>(`/games/${segment(gameId)}/attribute-definitions`, body),
  updateDefinition: (gameId: string, id: string, body: DefinitionBody) =>
    api.patch<{ id: string }>(`/games/${segment(gameId)}/attribute-definitions/${segment(id)}`, body),
  deleteDefinition: (gameId: string, id: string) =>
    api.delete<void>(`/games/${segment(gameId)}/attribute-definitions/${segment(id)}`),
  createOption: (gameId: string, body: OptionBody) =>
    api.post<{ id: string }>(`/games/${segment(gameId)}/attribute-options`, body),
  updateOption: (gameId: string, id: string, body: OptionBody) =>
    api.patch<{ id: string }>(`/games/${segment(gameId)}/attribute-options/${segment(id)}`, body),
}
export type AttributeRowCalls = typeof attributeRows
