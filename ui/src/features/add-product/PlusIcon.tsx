import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type PlusIconProps = SvgIconProps;

export function PlusIcon(props: PlusIconProps) {
  return (
    <SvgIcon {...props} viewBox="0 0 24 24">
      <path d="M12 4v16M4 12h16" fill="none" stroke="currentColor" strokeWidth={2} />
    </SvgIcon>
  );
}
