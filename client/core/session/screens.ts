// Routes that never wait for the start-up: the sign-in screens, public pages and everything under /m/.
import type { RouteLocationNormalizedLoaded } from 'vue-router'

export const SIGN_IN_SCREENS: readonly string[] = [
  '/login',
  '/register',
  '/select-workspace',
  '/change-initial-credentials',
  '/no-access',
]

export function isPublicScreen(route: Pick<RouteLocationNormalizedLoaded, 'path' | 'meta'>): boolean {
  return SIGN_IN_SCREENS.includes(route.path) || route.meta.public === true || route.path.startsWith('/m/')
}

export const STARTUP_STEPS = ['验证登录状态', '同步角色与权限', '加载权限菜单', '注册页面路由'] as const
export const STEP_DWELL_MS = 200
export const ERROR_RETRY_MS = 3000
