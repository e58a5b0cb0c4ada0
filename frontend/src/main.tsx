// First: React's scheduler looks for it when it is loaded.
import "./app/immediate-tasks";
import "./ui/styles.css";
import { boot } from "./app/boot";

boot().catch((error: unknown) => console.error("boot failed", error));
