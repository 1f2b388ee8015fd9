// The update store: checks at start and hourly inside the host, offers the update card, installs with
// progress and restarts. In a browser it never checks: the page is always the latest.
import { inject, reactive, type InjectionKey } from 'vue'
import { toast } from 'vue-sonner'
import { createTimer, type Timers } from '@/core/remote'
import { getHost, type HostBridge } from './bridge'
import { isRequiredUpdate } from './format'

export const CHECK_INTERVAL_MS = 3600000
export const INSTALL_FAILED = '更新失败，请稍后重试'

export interface OfferedUpdate {
  version: string
  date: string | null
  body: string
  currentVersion: string
}

interface HostOffer extends OfferedUpdate {
  rid: number
}

interface ProgressEvent {
  event: 'Started' | 'Progress' | 'Finished'
  data?: { contentLength?: number | null; chunkLength?: number }
}

export interface UpdateState {
  readonly desktop: boolean
  currentVersion: string
  update: OfferedUpdate | null
  checking: boolean
  checkFailed: boolean
  readonly required: boolean
  dialogOpen: boolean
  installing: boolean
  progress: number | null
  downloaded: number
  total: number
}

export interface UpdateStore extends UpdateState {
  check(): Promise<void>
  /** The header pill and the native menu: open the card and check again. */
  openCard(): Promise<void>
  closeCard(): void
  install(): Promise<void>
  /** Checks now and every hour (host only). */
  start(): void
  stop(): void
}

export interface UpdateStoreOptions {
  host?: HostBridge | null
  timers?: Timers
  notifyFailure?: (message: string) => void
}

export function createUpdateStore(options: UpdateStoreOptions = {}): UpdateStore {
  const host = options.host === undefined ? getHost() : options.host
  const notifyFailure = options.notifyFailure ?? ((message: string) => void toast.error(message))
  const announced = new Set<string>()
  let rid: number | null = null
  let polling = false
  let channelSeq = 0
  // The hour is counted from the end of each scheduled check.
  const nextCheck = createTimer(() => void scheduledCheck(), options.timers)
  async function scheduledCheck() {
    await store.check()
    if (polling) nextCheck.restart(CHECK_INTERVAL_MS)
  }

  const store: UpdateStore = reactive({
    desktop: host !== null,
    currentVersion: '',
    update: null as OfferedUpdate | null,
    checking: false,
    checkFailed: false,
    get required(): boolean {
      return !!store.update && isRequiredUpdate(store.update.currentVersion || store.currentVersion, store.update.version)
    },
    dialogOpen: false,
    installing: false,
    progress: null as number | null,
    downloaded: 0,
    total: 0,

    async check() {
      if (!host || store.checking || store.installing) return
      store.checking = true
      try {
        store.currentVersion = await host.invoke<string>('app.version')
        const offer = await host.invoke<HostOffer | null>('updater.check')
        store.checkFailed = false
        if (!offer) {
          store.update = null
          rid = null
          return
        }
        rid = offer.rid
        store.update = {
          version: offer.version,
          date: offer.date ?? null,
          body: offer.body ?? '',
          currentVersion: offer.currentVersion || store.currentVersion,
        }
        if (store.required) {
          store.dialogOpen = true
        } else if (!announced.has(offer.version)) {
          announced.add(offer.version)
          store.dialogOpen = true
        }
      } catch {
        // The previous offer stays; the card says the check failed.
        store.checkFailed = true
      } finally {
        store.checking = false
      }
    },

    async openCard() {
      store.dialogOpen = true
      await store.check()
    },

    closeCard() {
      if (store.required) return
      store.dialogOpen = false
    },

    async install() {
      if (!host || !store.update || rid === null || store.installing) return
      store.installing = true
      store.progress = 0
      store.downloaded = 0
      store.total = 0
      const channel = `updater://progress/${rid}/${++channelSeq}`
      let unlisten: (() => Promise<void>) | null = null
      const raise = (value: number) => {
        if (store.progress === null || value > store.progress) store.progress = value
      }
      try {
        unlisten = await host.listen<ProgressEvent>(channel, ({ payload }) => {
          if (payload.event === 'Started') {
            store.total = Math.max(0, payload.data?.contentLength ?? 0)
          } else if (payload.event === 'Progress') {
            store.downloaded += Math.max(0, payload.data?.chunkLength ?? 0)
            if (store.total > 0) raise(Math.min(100, Math.floor((store.downloaded / store.total) * 100)))
          } else if (payload.event === 'Finished') {
            raise(100)
          }
        })
        await host.invoke('updater.downloadAndInstall', { rid, channel })
        raise(100)
        await host.invoke('process.restart')
      } catch {
        notifyFailure(INSTALL_FAILED)
        store.progress = null
      } finally {
        store.installing = false
        if (unlisten) unlisten().catch(() => {})
      }
    },

    start() {
      if (!host || polling) return
      polling = true
      void scheduledCheck()
    },

    stop() {
      polling = false
      nextCheck.stop()
    },
  })
  return store
}

export const UPDATE_STORE: InjectionKey<UpdateStore> = Symbol('host-updates')

let pageStore: UpdateStore | null = null

/** The page's update store: the one the host integration provided, else one for this page. */
export function useUpdates(): UpdateStore {
  const provided = inject(UPDATE_STORE, null)
  if (provided) return provided
  pageStore ??= createUpdateStore()
  return pageStore
}
