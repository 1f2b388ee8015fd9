// Reference lists: games, game servers, departments, employees and dictionary items for options and names.
export * from './kinds'
export { useReferenceLists, type ReferenceListsOptions } from './useReferenceLists'
