// The nine tones of status chips, icons and badges.
export const TONES = ['blue', 'brand', 'cyan', 'green', 'grey', 'orange', 'pink', 'purple', 'yellow'] as const
export type Tone = (typeof TONES)[number]

// Written out in full so Tailwind sees every class.
const TONE_CLASSES: Readonly<Record<Tone, { soft: string; ink: string; solid: string }>> = {
  blue: { soft: 'bg-tone-blue-bg text-tone-blue-ink', ink: 'text-tone-blue-ink', solid: 'bg-tone-blue-ink' },
  brand: { soft: 'bg-tone-brand-bg text-tone-brand-ink', ink: 'text-tone-brand-ink', solid: 'bg-tone-brand-ink' },
  cyan: { soft: 'bg-tone-cyan-bg text-tone-cyan-ink', ink: 'text-tone-cyan-ink', solid: 'bg-tone-cyan-ink' },
  green: { soft: 'bg-tone-green-bg text-tone-green-ink', ink: 'text-tone-green-ink', solid: 'bg-tone-green-ink' },
  grey: { soft: 'bg-tone-grey-bg text-tone-grey-ink', ink: 'text-tone-grey-ink', solid: 'bg-tone-grey-ink' },
  orange: { soft: 'bg-tone-orange-bg text-tone-orange-ink', ink: 'text-tone-orange-ink', solid: 'bg-tone-orange-ink' },
  pink: { soft: 'bg-tone-pink-bg text-tone-pink-ink', ink: 'text-tone-pink-ink', solid: 'bg-tone-pink-ink' },
  purple: { soft: 'bg-tone-purple-bg text-tone-purple-ink', ink: 'text-tone-purple-ink', solid: 'bg-tone-purple-ink' },
  yellow: { soft: 'bg-tone-yellow-bg text-tone-yellow-ink', ink: 'text-tone-yellow-ink', solid: 'bg-tone-yellow-ink' },
}

/** Soft background with ink of the same hue. */
export const toneClass = (tone: Tone) => TONE_CLASSES[tone].soft
/** Ink only (icons, figures). */
export const toneInkClass = (tone: Tone) => TONE_CLASSES[tone].ink
/** A solid dot or bar in the tone's ink colour. */
export const toneSolidClass = (tone: Tone) => TONE_CLASSES[tone].solid

/** The enabled/disabled pair used by every switchable record. */
export const enabledTone = (enabled: boolean): Tone => (enabled ? 'green' : 'grey')
