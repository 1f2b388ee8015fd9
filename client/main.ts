import App from './App.vue'
import { createWorkbench } from './core/app'
import './core/ui/theme.css'

const { app } = createWorkbench(App)
app.mount('#app')
