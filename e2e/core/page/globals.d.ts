export interface CoreTestPage {
  environment(): { secure: boolean; webCrypto: boolean }
  /** Signs in with an encrypted body and answers who GET /auth/me says is signed in. */
  signIn(username: string, password: string): Promise<string>
}

declare global {
  interface Window {
    coreTest: CoreTestPage
  }
}
