import Box from '@mui/material/Box';
import Card from '@mui/material/Card';
import IconButton from '@mui/material/IconButton';
import Typography, { type TypographyProps } from '@mui/material/Typography';
import { memo, useId, useState } from 'react';
import {
  canPause,
  canResume,
  downloadingStatus,
  pausedStatus,
  type TrackedDownload,
} from '../../shared/library/downloadState';
import { cardLook } from './cardLook';
import { CancelIcon } from './CancelIcon';
import { CategoryChip } from '../../shared/product/CategoryChip';
import { PauseIcon } from './PauseIcon';
import { percentageText } from './percentage';
import { ResumeIcon } from './ResumeIcon';
import { alpha } from '@mui/material/styles';
import { colours } from '../../shared/theme/colours';

export interface DownloadCardProps {
  downloadId: string;
  download: TrackedDownload;
  onPause(downloadId: string): void;
  onResume(downloadId: string): void;
  onCancel(downloadId: string): void;
}

// The card draws again with every step of its bar, a few times a second: its
// layout and its bar come from its style sheet (downloadCard.css), which costs
// nothing per drawing, rather than from the toolkit's components and style
// props, which are resolved each time; its texts are drawn again only when
// they change.
const transferLineStyle = { color: alpha(colours.light, 0.75) };

const controlLook = {
  color: colours.light,
  ml: 0.5,
  '&:hover': { bgcolor: alpha(colours.white, 0.12) },
  '&.Mui-disabled': { color: alpha(colours.light, 0.3) },
};

interface DownloadControlsProps {
  downloadId: string;
  repair: boolean;
  stopped: boolean;
  enabled: boolean;
  onPause(downloadId: string): void;
  onResume(downloadId: string): void;
  onCancel(downloadId: string): void;
}

// The card's buttons and title are drawn again only when they change, not
// with every step of the bar beside them.
const DownloadControls = memo(function DownloadControls({
  downloadId,
  repair,
  stopped,
  enabled,
  onPause,
  onResume,
  onCancel,
}: DownloadControlsProps) {
  // One control beside the cross: pause while the download runs, resume once stopped.
  const control = stopped
    ? { label: 'Resume download', act: onResume, icon: <ResumeIcon fontSize="inherit" /> }
    : { label: 'Pause download', act: onPause, icon: <PauseIcon fontSize="inherit" /> };
  return (
    <>
      {/* A repair has nothing to keep: it is only ever cancelled. */}
      {!repair && (
        <IconButton
          size="small"
          aria-label={control.label}
          disabled={!enabled}
          onClick={() => control.act(downloadId)}
          sx={controlLook}
        >
          {control.icon}
        </IconButton>
      )}
      <IconButton
        size="small"
        aria-label={repair ? 'Cancel repair' : 'Cancel download'}
        onClick={() => onCancel(downloadId)}
        sx={controlLook}
      >
        <CancelIcon fontSize="inherit" />
      </IconButton>
    </>
  );
});

const DownloadTitle = memo(function DownloadTitle({ name, tag }: { name: string; tag: string }) {
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, alignItems: 'center' }}>
      <Box sx={{ fontSize: 14 }}>{name}</Box>
      <CategoryChip tag={tag} />
    </Box>
  );
});

type CardTextProps = Pick<TypographyProps, 'id' | 'variant' | 'role' | 'className' | 'style'> & { children: string };

const CardText = memo(function CardText({ children, ...look }: CardTextProps) {
  return (
    <Typography component="div" {...look}>
      {children}
    </Typography>
  );
});

/**
 * One download in the list. Drawn again only when its own download changes:
 * the list hands it the same object and the same callbacks otherwise.
 */
export const DownloadCard = memo(function DownloadCard({
  downloadId,
  download,
  onPause,
  onResume,
  onCancel,
}: DownloadCardProps) {
  const { entry, phase } = download;
  // An event without a usable progress must not turn the card into "NaN%";
  // the card keeps the last finite value it was given.
  const [progress, setProgress] = useState(0);
  if (Number.isFinite(entry.progress) && entry.progress !== progress) {
    setProgress(entry.progress);
  }

  const shown = Math.min(Math.max(progress, 0), 100);
  const transferId = useId();
  const stopped = phase === 'pausing' || phase === 'paused';
  const statusText = stopped ? pausedStatus : entry.status;
  const transferLine =
    !stopped && entry.status === downloadingStatus ? download.transferLine : undefined;

  return (
    <Card raised role="group" aria-label={entry.name} sx={cardLook}>
      <div className="orvane-download">
        <div className="orvane-download__bar-row">
          <div className="orvane-download__bar">
            <div
              className="orvane-download__track"
              role="progressbar"
              aria-label="Download progress"
              aria-valuemin={0}
              aria-valuemax={100}
              // Screen readers hear a whole percentage and the job's stage.
              aria-valuenow={Math.round(progress)}
              aria-valuetext={`${Math.round(progress)} %, ${statusText}`}
              aria-describedby={transferLine === undefined ? undefined : transferId}
            >
              <div className="orvane-download__fill" style={{ transform: `translateX(${shown - 100}%)` }} />
            </div>
          </div>
          <div className="orvane-download__percentage">
            <CardText variant="subtitle2">{percentageText(progress)}</CardText>
          </div>
          <DownloadControls
            downloadId={downloadId}
            repair={download.repair !== undefined}
            stopped={stopped}
            enabled={stopped ? canResume(download) : canPause(download)}
            onPause={onPause}
            onResume={onResume}
            onCancel={onCancel}
          />
        </div>
        <div className="orvane-download__footer">
          <DownloadTitle name={entry.name} tag={entry.tag} />
          <CardText variant="subtitle2" role="status" className="orvane-download__status">
            {statusText}
          </CardText>
        </div>
        {transferLine !== undefined && (
          // The card's full width, under the status: the line is longer than the status column.
          <CardText id={transferId} variant="caption" className="orvane-download__transfer" style={transferLineStyle}>
            {transferLine}
          </CardText>
        )}
      </div>
    </Card>
  );
});
