import Box from '@mui/material/Box';
import Card from '@mui/material/Card';
import IconButton from '@mui/material/IconButton';
import LinearProgress from '@mui/material/LinearProgress';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import type { DownloadEntry } from '../../app/library/useLibrary';
import { cardLook } from './cardLook';
import { CancelIcon } from './CancelIcon';
import { CategoryChip } from './CategoryChip';
import { percentageText } from './percentage';

export interface DownloadCardProps {
  entry: DownloadEntry;
  onCancel(): void;
}

export function DownloadCard({ entry, onCancel }: DownloadCardProps) {
  // An event without a usable progress must not turn the card into "NaN%";
  // the card keeps the last finite value it was given.
  const [progress, setProgress] = useState(0);
  if (Number.isFinite(entry.progress) && entry.progress !== progress) {
    setProgress(entry.progress);
  }

  return (
    <Card raised role="group" aria-label={entry.name} sx={cardLook}>
      <Box sx={{ mt: 1 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', width: '100%' }}>
          <Box sx={{ width: '100%', mr: 1 }}>
            <LinearProgress
              variant="determinate"
              value={Math.min(Math.max(progress, 0), 100)}
              aria-label="Download progress"
              // Screen readers hear a whole percentage and the job's stage.
              aria-valuenow={Math.round(progress)}
              aria-valuetext={`${Math.round(progress)} %, ${entry.status}`}
            />
          </Box>
          <Box sx={{ minWidth: 35 }}>
            <Typography variant="subtitle2" component="div">{percentageText(progress)}</Typography>
          </Box>
          <IconButton
            size="small"
            aria-label="Cancel download"
            onClick={onCancel}
            sx={{ color: '#f0f0f0', ml: 0.5, '&:hover': { bgcolor: 'rgba(255, 255, 255, 0.12)' } }}
          >
            <CancelIcon fontSize="inherit" />
          </IconButton>
        </Box>
        <Box sx={{ display: 'flex', justifyContent: 'space-between', width: '100%' }}>
          <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, alignItems: 'center' }}>
            <Box sx={{ fontSize: 14 }}>{entry.name}</Box>
            <CategoryChip tag={entry.tag} />
          </Box>
          <Typography variant="subtitle2" component="div" sx={{ alignSelf: 'center' }}>
            {entry.status}
          </Typography>
        </Box>
      </Box>
    </Card>
  );
}
