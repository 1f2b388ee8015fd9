// The sign-in and onboarding screens.
export { default as LoginView } from './LoginView.vue'
export { default as RegisterView } from './RegisterView.vue'
export { default as ChangeInitialCredentialsView } from './ChangeInitialCredentialsView.vue'
export { default as SelectWorkspaceView } from './SelectWorkspaceView.vue'
export { default as NoAccessView } from './NoAccessView.vue'
export { REMEMBERED_ACCOUNTS_KEY } from './remembered'
