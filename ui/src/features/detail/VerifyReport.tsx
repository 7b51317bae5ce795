import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import type { VerifyOutcome } from '../../native';
import { colours } from '../../shared/theme/colours';

export interface VerifyReportProps {
  /** A verification that found damaged files. */
  outcome: VerifyOutcome;
  /** Fetches the damaged files again. */
  onRepair(): void;
}

/** So a product whose folder has gone does not list thousands of lines. */
const shownFiles = 20;

const problemText = { missing: 'missing', changed: 'changed' } as const;

/** Which files of the installation are missing or changed, below the actions. */
export function VerifyReport({ outcome, onRepair }: VerifyReportProps) {
  const shown = outcome.damaged.slice(0, shownFiles);
  const more = outcome.damaged.length - shown.length;
  return (
    <Box role="region" aria-label="Verification" sx={{ mt: 2, fontSize: 14, color: colours.report }}>
      <Box component="p" sx={{ m: 0, fontWeight: 'bold' }}>
        {outcome.message}
      </Box>
      <Box component="ul" sx={{ m: 0, mt: 1, pl: 2, wordBreak: 'break-all' }}>
        {shown.map((file) => (
          <li key={file.path}>{`${file.path} (${problemText[file.problem]})`}</li>
        ))}
        {more > 0 && <li>{`and ${more} more`}</li>}
      </Box>
      <Button variant="contained" sx={{ mt: 2 }} onClick={onRepair}>
        Repair
      </Button>
    </Box>
  );
}
