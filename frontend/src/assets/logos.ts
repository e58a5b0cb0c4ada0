import logoUrl from "./logo.svg";
import logoLightUrl from "./logo_light.png";

export { logoLightUrl, logoUrl };
