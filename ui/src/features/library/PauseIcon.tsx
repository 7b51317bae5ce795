import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type PauseIconProps = SvgIconProps;

/** Two bars: stops the download its card shows and keeps its bytes. */
export function PauseIcon(props: PauseIconProps) {
  return (
    <SvgIcon {...props} viewBox="0 0 24 24">
      <path d="M8 5v14M16 5v14" fill="none" stroke="currentColor" strokeWidth={3} />
    </SvgIcon>
  );
}
