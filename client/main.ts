import App from './App.vue'
import { createWorkbench } from './core/app'
import { installHostIntegration } from './core/host'
import './core/ui/theme.css'

const { app, router } = createWorkbench(App)
installHostIntegration(app, router)
app.mount('#app')
