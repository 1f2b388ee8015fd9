// What the catalogue's pages share: the games and servers of the reference lists, typed, and picker rules.
import { computed } from 'vue'
import { useReferenceLists } from '@/core/references'
import type { Game, GameServer } from './api'
import { DISABLED_MARK } from './attributes/fields'

/** The reference lists a catalogue page loads on mount, with the two catalogue kinds typed. */
export function useCatalogLists() {
  const references = useReferenceLists()
  const games = computed(() => references.lists.value.games as unknown as Game[])
  const servers = computed(() => references.lists.value['game-servers'] as unknown as GameServer[])
  return { ...references, games, servers }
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

/** Vendor choices: the distinct trimmed non-empty vendors in Chinese collation, each both label and value. */
export function vendorChoices(games: readonly Game[]): { value: string; label: string }[] {
  const vendors = [...new Set(games.map((g) => (g.vendor ?? '').trim()).filter((v) => v !== ''))]
  return vendors.sort(new Intl.Collator('zh-Hans-CN').compare).map((v) => ({ value: v, label: v }))
}
