// The shared public platform profile: one copy for all pages, fetched once, retried after a failure.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { fetchPlatformProfile, type PlatformProfile } from './api'

export const DEFAULT_PLATFORM_NAME = '澄星号商工作台'

function defaults(): PlatformProfile {
  return { name: DEFAULT_PLATFORM_NAME, phone: '', wechat: '', email: '', hours: '', icp: '', registrationOpen: false }
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')

export function readProfile(answer: Partial<PlatformProfile> | null | undefined): PlatformProfile {
  const record = (answer ?? {}) as Record<string, unknown>
  return {
    name: text(record.name) || DEFAULT_PLATFORM_NAME,
    phone: text(record.phone),
    wechat: text(record.wechat),
    email: text(record.email),
    hours: text(record.hours),
    icp: text(record.icp),
    registrationOpen: record.registrationOpen === true,
  }
}

export const usePublicProfile = defineStore('public-profile', () => {
  const profile = ref<PlatformProfile>(defaults())
  let request: Promise<PlatformProfile> | null = null
  let loaded = false

  /** The first use asks the service; later uses reuse the answer unless `force`. Failures are silent. */
  function load(force = false): Promise<PlatformProfile> {
    if (loaded && !force) return Promise.resolve(profile.value)
    if (request && !force) return request
    const mine = (request = fetchPlatformProfile()
      .then((answer) => {
        if (request === mine) {
          profile.value = readProfile(answer)
          loaded = true
        }
        return profile.value
      })
      .catch(() => profile.value)
      .finally(() => {
        if (request === mine) request = null
      }))
    return mine
  }

  /** After the platform saves its profile, the saved record replaces the shared copy at once. */
  function replace(record: Partial<PlatformProfile>) {
    profile.value = readProfile(record)
    loaded = true
  }

  const contacts = computed(() =>
    (
      [
        ['电话', profile.value.phone],
        ['微信', profile.value.wechat],
        ['邮箱', profile.value.email],
        ['服务时间', profile.value.hours],
      ] as const
    )
      .filter(([, value]) => value !== '')
      .map(([label, value]) => ({ label, value })),
  )

  return { profile, name: computed(() => profile.value.name), contacts, load, replace }
})
