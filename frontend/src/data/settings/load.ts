import { queryOptions } from "@tanstack/react-query";
import { loadSettings } from "@/bridge/commands/load-settings";
import { queryKeys } from "../query-keys";

/**
 * The stored settings. Each reader decides when it wants them afresh (the
 * settings page on mount, a prompt at each trigger), so nothing refetches them
 * on focus, and a failed read is reported at once instead of being retried.
 */
export const settingsQueryOptions = () =>
  queryOptions({
    queryKey: queryKeys.settings(),
    queryFn: loadSettings,
    retry: false,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
  });
