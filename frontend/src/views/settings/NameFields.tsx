import { Input, Textarea } from "@/ui/input";

/** A name and an optional two-line description, each with its own length limit. */
export function NameFields({
  name,
  description,
  nameMax,
  descriptionMax,
  namePlaceholder,
  descriptionPlaceholder,
  autoFocus = false,
  onNameChange,
  onDescriptionChange,
}: {
  name: string;
  description: string;
  nameMax: number;
  descriptionMax: number;
  namePlaceholder: string;
  descriptionPlaceholder: string;
  autoFocus?: boolean;
  onNameChange: (name: string) => void;
  onDescriptionChange: (description: string) => void;
}) {
  return (
    <>
      <label className="flex flex-col gap-2 text-sm font-medium">
        Name
        <Input
          autoFocus={autoFocus}
          value={name}
          maxLength={nameMax}
          placeholder={namePlaceholder}
          onChange={(e) => onNameChange(e.target.value)}
        />
      </label>
      <label className="flex flex-col gap-2 text-sm font-medium">
        <span>
          Description <span className="text-muted-foreground">(optional)</span>
        </span>
        <Textarea
          rows={2}
          value={description}
          maxLength={descriptionMax}
          placeholder={descriptionPlaceholder}
          onChange={(e) => onDescriptionChange(e.target.value)}
        />
      </label>
    </>
  );
}
