// The entry: the identity request and the sign-in page are asked for first (see boot.ts), then the application
// is put together and mounted while they travel.
import { earlyIdentity } from './boot'
import App from './App.vue'
import { createWorkbench } from './core/app'
import { installHostIntegration } from './core/host/integration'
import './core/ui/theme.css'

const { app, router } = createWorkbench(App, { identity: earlyIdentity })
installHostIntegration(app, router)
app.mount('#app')
