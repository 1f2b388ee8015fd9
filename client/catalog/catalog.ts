// What the catalogue's pages share: the games and servers of the reference lists, typed, and picker rules.
import { computed } from 'vue'
import { REFERENCE_SOURCES } from '@/core/references'
import { useRemote } from '@/core/remote'
import { useIdentityStore } from '@/core/session'
import { listGameServers, listGames, type Game, type GameServer } from './api'
import { DISABLED_MARK } from './attributes/fields'

/**
 * The games and the servers of every game, as the catalogue pages show them: each read only by users who may
 * read its reference list, and read again after every save.
 */
export function useCatalogLists() {
  const identity = useIdentityStore()
  const mayRead = (kind: 'games' | 'game-servers') => () =>
    REFERENCE_SOURCES[kind].permissions.some((key) => identity.can(key))
  const games = useRemote<Game[]>(listGames, { initial: [], enabled: mayRead('games') })
  const servers = useRemote<GameServer[]>(listGameServers, { initial: [], enabled: mayRead('game-servers') })
  return {
    games: games.data,
    servers: servers.data,
    loading: computed(() => games.loading.value || servers.loading.value),
    load: () => Promise.all([games.reload(), servers.reload()]),
  }
}

/** Picker entries: enabled records, plus the record's own one marked "（已停用）" when it is disabled. */
export function pickerOptions<T extends { id: string; name: string; enabled: boolean }>(
  entries: readonly T[],
  own?: string,
): { value: string; label: string }[] {
  return entries
    .filter((e) => e.enabled || e.id === own)
    .map((e) => ({ value: e.id, label: e.enabled ? e.name : `${e.name}${DISABLED_MARK}` }))
}

/** The counts a game card shows: enabled account types, and every server entry of the game. */
export function gameCounts(game: Game, servers: readonly GameServer[]) {
  return {
    types: (game.accountTypes ?? []).filter((t) => t.enabled).length,
    servers: servers.filter((s) => s.gameId === game.id).length,
  }
}

type VendorSource = { id: string; vendor?: unknown }

/**
 * Vendor choices: the distinct trimmed non-empty vendors in Chinese collation, each both label and value. Takes
 * the catalogue's games or the entries of the games reference list alike.
 */
export function vendorChoices(games: readonly VendorSource[]): { value: string; label: string }[] {
  const vendorOf = (game: VendorSource) => (typeof game.vendor === 'string' ? game.vendor.trim() : '')
  const vendors = [...new Set(games.map(vendorOf).filter((v) => v !== ''))]
  return vendors.sort(new Intl.Collator('zh-Hans-CN').compare).map((v) => ({ value: v, label: v }))
}
