// How the statistics write their figures, in the web view's default locale.

export function ratioOrZero(a: number, b: number): number {
  return b > 0 ? a / b : 0;
}

export function formatPercent(x: number): string {
  return `${Math.round(x * 100)}%`;
}

const standard = new Intl.NumberFormat(undefined);
const compact = new Intl.NumberFormat(undefined, { notation: "compact" });
const oneDecimal = new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 });

export function formatCount(n: number): string {
  return (n >= 10_000 ? compact : standard).format(n);
}

export function formatDecimal(x: number): string {
  return oneDecimal.format(x);
}

export function formatDuration(seconds: number): string {
  const t = Math.round(seconds);
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = t % 60;
  if (h > 0) return m === 0 ? `${h}h` : `${h}h ${m}m`;
  if (m > 0) return s === 0 ? `${m}m` : `${m}m ${s}s`;
  return `${s}s`;
}
