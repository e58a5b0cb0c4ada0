import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Provider as AtomStoreProvider } from "jotai";
import type { ReactNode } from "react";
import { StatisticsContextProvider } from "@/data/statistics-context";
import { ThemeProvider } from "@/ui/theme";
import { PlatformProvider, type PlatformContextValue } from "./platform-context";

/** What every view shares, outermost first. */
export function AppProviders({
  platform,
  queryClient,
  children,
}: {
  platform: PlatformContextValue;
  queryClient: QueryClient;
  children: ReactNode;
}) {
  return (
    <PlatformProvider value={platform}>
      <QueryClientProvider client={queryClient}>
        <StatisticsContextProvider>
          {/* The page's one store of atoms (the updater's state). */}
          <AtomStoreProvider>
            <ThemeProvider storageKey="theme" defaultTheme="system">
              {children}
            </ThemeProvider>
          </AtomStoreProvider>
        </StatisticsContextProvider>
      </QueryClientProvider>
    </PlatformProvider>
  );
}
