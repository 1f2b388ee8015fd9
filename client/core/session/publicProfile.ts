// The shared public platform profile: one copy for all pages, fetched once, retried after a failure.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { readAnswer } from '../api/read'
import { createRequestCounter } from '../remote/requests'
import { DEFAULT_PLATFORM_NAME, fetchPlatformProfile, platformProfileAnswer, type PlatformProfile } from './api'

export { DEFAULT_PLATFORM_NAME }

function defaults(): PlatformProfile {
  return { name: DEFAULT_PLATFORM_NAME, phone: '', wechat: '', email: '', hours: '', icp: '', registrationOpen: false }
}

export const usePublicProfile = defineStore('public-profile', () => {
  const profile = ref<PlatformProfile>(defaults())
  const requests = createRequestCounter()
  let request: Promise<PlatformProfile> | null = null
  let loaded = false

  /** The first use asks the service; later uses reuse the answer unless `force`. Failures are silent. */
  function load(force = false): Promise<PlatformProfile> {
    if (loaded && !force) return Promise.resolve(profile.value)
    if (request && !force) return request
    const ticket = requests.next()
    request = fetchPlatformProfile()
      .then((answer) => {
        if (requests.isLatest(ticket)) {
          profile.value = answer
          loaded = true
        }
        return profile.value
      })
      .catch(() => profile.value)
      .finally(() => {
        if (requests.isLatest(ticket)) request = null
      })
    return request
  }

  /** After the platform saves its profile, the saved record replaces the shared copy at once. */
  function replace(record: Partial<PlatformProfile>) {
    requests.cancel()
    request = null
    profile.value = readAnswer(platformProfileAnswer, record)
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
