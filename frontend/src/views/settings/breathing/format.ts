// Value texts of the sliders, shared by the sections that show the same kind of number.

export const secondsOr = (zero: string) => (value: number) => (value === 0 ? zero : `${value}s`);
export const numberOr = (zero: string) => (value: number) => (value === 0 ? zero : String(value));
export const minutes = (value: number) => `${value}m`;
export const plain = (value: number) => String(value);
export const hour = (value: number) => `${String(value).padStart(2, "0")}:00`;
/** "1 round", "2 rounds". */
export const rounds = (value: number) => `${value} round${value === 1 ? "" : "s"}`;
export const sections = (count: number) => `${count} section${count === 1 ? "" : "s"}`;
