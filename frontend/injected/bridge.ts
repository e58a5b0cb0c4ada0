import { installBridge } from "./install";

installBridge(window);
