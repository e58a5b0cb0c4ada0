import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";

export function KindSelect<K extends string>({
  label,
  kinds,
  value,
  onChange,
}: {
  label: string;
  kinds: readonly { kind: K; label: string; description: string }[];
  value: K;
  onChange: (kind: K) => void;
}) {
  const description = kinds.find((k) => k.kind === value)?.description;
  return (
    <div className="flex items-center gap-3">
      <p className="flex-1 text-(length:--text-xs) text-muted-foreground">{description}</p>
      <Select value={value} onValueChange={(kind) => onChange(kind as K)}>
        <SelectTrigger aria-label={label}>
          <SelectValue />
        </SelectTrigger>
        <SelectContent className="dark">
          {kinds.map((k) => (
            <SelectItem key={k.kind} value={k.kind}>
              {k.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
