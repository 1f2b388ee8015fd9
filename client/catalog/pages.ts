// The catalogue's pages in the page registry.
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  games: () => import('./games/GamesView.vue'),
  'game-servers': () => import('./game-servers/GameServersView.vue'),
}
