import { useMutation, useQueryClient, type QueryKey } from "@tanstack/react-query";

/**
 * A mutation that, once the command succeeded, marks the query with exactly
 * `key` stale and resolves only after that query (where in use) was fetched again.
 */
export function useRefetchingMutation<TVariables, TData>(mutationFn: (variables: TVariables) => Promise<TData>, key: QueryKey) {
  const client = useQueryClient();
  return useMutation({
    mutationFn,
    onSuccess: () => client.invalidateQueries({ queryKey: key, exact: true }),
  });
}
