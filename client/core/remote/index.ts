// Reading from the service over time: request numbering, the one timer of polling and debouncing, and `useRemote`,
// which combines them into a value kept current for the signed-in seat.
export { createRequestCounter, type RequestCounter } from './requests'
export { createTimer, browserTimers, type RestartableTimer, type Timers } from './timer'
export { useRemote, type Remote, type RemoteOptions } from './useRemote'
