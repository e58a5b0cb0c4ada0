import { createRoot, type Root } from "react-dom/client";
import { getAppVersion } from "@/bridge/shell/app";
import { transport } from "@/bridge/transport";
import { createQueryClient, followWindowFocus } from "@/data/query-client";
import { AppProviders } from "./providers";
import { installModalInert, installTabCycle } from "./tab-cycle";
import { viewFor } from "./view-by-label";

/** Runs once per window: the page lives as long as the program, its window is only ever hidden. */
export async function boot(doc: Document = document): Promise<Root | undefined> {
  const bridge = transport();
  doc.documentElement.setAttribute("data-os", bridge.platform);
  installTabCycle(doc);
  installModalInert(doc);

  const entry = viewFor(bridge.label);
  // The view's code comes while the version is asked for.
  const loading = entry?.load();

  followWindowFocus();
  const queryClient = createQueryClient();

  // A page that cannot learn the version still shows its view, with an empty version.
  let appVersion = "";
  try {
    appVersion = await getAppVersion();
  } catch (error) {
    console.error("plugin:app|version failed", error);
  }

  if (!entry || !loading) {
    console.error(`no view for the window label "${bridge.label}"`);
    return undefined;
  }
  const View = await loading;
  const root = doc.getElementById("root");
  if (!root) throw new Error("the entry page has no #root element");
  const reactRoot = createRoot(root);
  reactRoot.render(
    <AppProviders platform={{ platform: bridge.platform, appVersion }} queryClient={queryClient}>
      <View />
    </AppProviders>,
  );
  return reactRoot;
}
