import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type CancelIconProps = SvgIconProps;

/** A cross: stops the download its card shows. */
export function CancelIcon(props: CancelIconProps) {
  return (
    <SvgIcon {...props} viewBox="0 0 24 24">
      <path d="M6 6l12 12M18 6L6 18" fill="none" stroke="currentColor" strokeWidth={2} />
    </SvgIcon>
  );
}
