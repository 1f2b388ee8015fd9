// Ids of saved views are made in the client: the time in milliseconds in base 36, then 6 random base-36 characters.
const ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz'

export function newViewId(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = ''
  for (let i = 0; i < 6; i++) tail += ALPHABET[Math.min(35, Math.floor(random() * 36))]
  return now.toString(36) + tail
}
