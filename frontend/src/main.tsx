import "./ui/styles.css";
import { boot } from "./app/boot";

boot().catch((error: unknown) => console.error("boot failed", error));
